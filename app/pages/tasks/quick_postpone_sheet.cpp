/*
 * Offers a short list of new deadlines for a task and hands the chosen one to a callback. Each
 * option carries a value string that ties the steps together: a tapped row closes the sheet with
 * it, and show() turns it into a date through quickPostponeDeadline(), or opens the calendar
 * picker for "custom". The previews and the final date are worked out by the same function from
 * the same deadline and now, so they agree.
 */
#include "pages/tasks/quick_postpone_sheet.h"

#include "core/logic/tasks/postponing.h"
#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "pages/tasks/row_parts.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The flag is false for an end-of-day deadline; show() passes the same test on to the calendar
// picker.
QString preview(const QDateTime &d)
{
    return fmtPickerCN(d, !isEndOfDay(d));
}

} // namespace

// Accepts "next-monday" or a whole number of days such as "3". Anything else, "custom" included,
// gives no date, so callers must deal with that value themselves. The Monday is counted from now,
// not from the old deadline.
std::optional<QDateTime> quickPostponeDeadline(const QString &value, const QDateTime &deadline, const QDateTime &now)
{
    if (value == QStringLiteral("next-monday"))
        return applyOriginalTime(deadline, nextMonday(now));
    bool ok = false;
    const int days = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return postponedDeadline(deadline, days, now);
}

QList<QuickPostponeOption> quickPostponeOptions(const QDateTime &deadline, const QDateTime &now)
{
    QList<QuickPostponeOption> out;
    // The order here is the order of the rows. The results below are dereferenced unchecked
    // because a number and "next-monday" both yield a date; a new value must first be understood
    // by quickPostponeDeadline().
    for (int days : {1, 3, 7}) {
        const QString value = QString::number(days);
        out.append({value, QStringLiteral("+") + value + QStringLiteral(" 天"), QStringLiteral("more_time"),
            preview(*quickPostponeDeadline(value, deadline, now))});
    }
    out.append({QStringLiteral("next-monday"), QStringLiteral("下周一"), QStringLiteral("event_repeat"),
        preview(*quickPostponeDeadline(QStringLiteral("next-monday"), deadline, now))});
    out.append({QStringLiteral("custom"), QStringLiteral("自定义"), QStringLiteral("edit_calendar"),
        QStringLiteral("选日期与时刻")});
    return out;
}

QuickPostponeBody::QuickPostponeBody(QDateTime deadline, QDateTime now, QWidget *parent)
    : QWidget(parent)
    , _options(quickPostponeOptions(deadline, now))
{
    setObjectName(QStringLiteral("quick-postpone-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g3, 26, QMargins(18, 18, 18, 14), false);
    outer->addWidget(card);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *title = new AppText(QStringLiteral("延期至"), {16, 800}, paletteRole(&AppPalette::textPrimary));
    title->setAccessibleName(title->text());
    column->addWidget(title);
    column->addSpacing(8);
    for (const QuickPostponeOption &o : _options) {
        // The row's painter runs long after this loop has ended, so it captures a copy of its own
        // option.
        const QuickPostponeOption option = o;
        QPointer<QuickPostponeBody> self = this;
        auto *row = new TapBox(
            [option](QPainter &p, const QRectF &r, const AppPalette &pal) {
                MaterialIcons::paint(p, option.icon, QRectF(r.left() + 2, r.top(), 22, r.height()), 19, pal.primary);
                const QFont lf = appfonts::textFont(14, 700);
                p.setFont(lf);
                p.setPen(pal.textPrimary);
                const double lw = QFontMetricsF(lf).horizontalAdvance(option.label);
                p.drawText(QRectF(r.left() + 34, r.top(), lw + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    option.label);
                const QFont hf = appfonts::textFont(12.5, 500);
                // The preview gets what the label leaves over. In a row 300 wide with a label of
                // 40 it runs from 86 to 278, so 192 pixels, and is elided beyond that. The 22 on
                // the right keeps it clear of the chevron.
                const double hintLeft = r.left() + 34 + lw + 12;
                const double hintRight = r.right() - 22;
                const QString hint
                    = QFontMetricsF(hf).elidedText(option.preview, Qt::ElideRight, std::max(0.0, hintRight - hintLeft));
                p.setFont(hf);
                p.setPen(pal.textTertiary);
                p.drawText(QRectF(hintLeft, r.top(), hintRight - hintLeft, r.height()),
                    Qt::AlignVCenter | Qt::AlignRight, hint);
                MaterialIcons::paint(
                    p, QStringLiteral("chevron_right"), QRectF(r.right() - 18, r.top(), 18, r.height()), 18,
                    pal.textTertiary);
            },
            [self, value = option.value] {
                if (self)
                    ui::closeEnclosingRoute(self, value);
            });
        row->setObjectName(QStringLiteral("postpone-") + option.value);
        row->setAccessibleName(option.label + QLatin1Char(' ') + option.preview);
        row->setFixedHeight(48);
        column->addWidget(row);
    }
    card->setChild(content);
}

QCoro::Task<> QuickPostponeSheet::show(
    QWidget *context, QDateTime deadline, QDateTime now, std::function<QCoro::Task<>(QDateTime)> onPicked)
{
    // The widget may go away while the sheet is open, so it is held weakly and checked before it
    // is used again.
    QPointer<QWidget> ctx = context;
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    ui::SheetOptions options;
    options.edge = ui::WideEdge::AtLeast;
    options.modal.objectName = QStringLiteral("quick-postpone-host");
    options.dialog.insets = QMargins(24, 24, 24, 24);
    options.dialog.maxWidth = 360;
    options.sheet.maxWidth = 520;
    options.sheet.margins = QMargins(12, 0, 12, 12);
    // The previews are fixed at the moment the chooser opens, even if it stays open past midnight.
    auto shown = dialogs->showSheet(dialogName, [deadline, now] { return new QuickPostponeBody(deadline, now); }, options);
    const QVariant result = co_await std::move(shown);
    // A sheet closed without a choice gives no value; onPicked is then not called.
    if (!result.isValid() || result.isNull())
        co_return;
    const QString value = result.toString();
    std::optional<QDateTime> next;
    if (value == QStringLiteral("custom")) {
        // The calendar picker needs the context widget to open from, so the flow ends here if that
        // has gone.
        if (!ctx)
            co_return;
        auto picking = CalendarCardPicker::show(ctx, deadline, !isEndOfDay(deadline));
        const std::optional<CalendarCardPick> pick = co_await std::move(picking);
        // Leaving the picker without a pick keeps next empty, and the deadline stays as it was.
        if (pick)
            next = pick->date;
    } else {
        // Uses the now captured at opening, not the current time: a sheet opened at 23:58 and
        // answered at 00:03 still yields the date its row showed.
        next = quickPostponeDeadline(value, deadline, now);
    }
    if (next && onPicked) {
        // The callback's task is awaited, so this one completes only after the caller's own work
        // on the new deadline has finished.
        auto picked = onPicked(*next);
        co_await std::move(picked);
    }
}
