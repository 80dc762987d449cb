/*
 * Builds two reminder cards as plain widget trees and hands back the root, leaving it to the
 * caller to show it in a route. The buttons answer by closing the route around them, some with a
 * word that tells the caller which one was pressed and others with no result. Only the snooze
 * button does work before closing: it runs the caller's coroutine and keeps the card open if that
 * fails. Both cards share the text helper and the self-painted pill, and neither follows later
 * changes to the tasks, which are read once while building.
 */
#include "pages/home/reminder_widgets.h"

#include "core/utils/date_util.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_text.h"
#include "design_system/components/icon_tile.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/async/spawn.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[reminder]");

// A bullet that fetches its colour at paint time, so a repaint is enough to pick up a changed
// palette.
class Dot : public QWidget
{
public:
    Dot()
    {
        setFixedSize(5, 5);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PaletteContextExt::palette(this).warning);
        p.drawEllipse(QRectF(rect()));
    }
};

// Every text doubles as its own accessible name. The key becomes the object name only when given,
// so texts without one stay unnamed.
AppText *line(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(colour));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

} // namespace

ReminderPill::ReminderPill(const QString &text, const QString &key, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , _style(style)
{
    setText(text);
    setObjectName(key);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(34);
}

// Measures with the same font that paintEvent draws with; changing one alone would crowd or clip
// the text. The extra 28 is 14 on each side, so a text 46 wide asks for 74 by 34.
QSize ReminderPill::sizeHint() const
{
    const QFontMetrics m(appfonts::textFont(11.5, 700));
    return QSize(m.horizontalAdvance(text()) + 28, 34);
}

void ReminderPill::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel centres the 1-px outline on whole pixels and keeps it inside the
    // widget. At a height of 34 the rectangle is 33 high, so the radius of 16.5 makes the ends
    // full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor textColour = palette.primary;
    if (_style == Style::filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? palette.primary.darker(115) : palette.primary);
        textColour = Qt::white;
    } else if (_style == Style::outlined) {
        p.setPen(QPen(withOpacity(palette.primary, 0.4), 1));
        p.setBrush(palette.surface);
    } else {
        p.setPen(Qt::NoPen);
        // Without an outline or a resting fill, the plain style shows a press or the keyboard
        // focus by its background alone.
        p.setBrush(isDown() || hasFocus() ? palette.subtleFill : QColor(Qt::transparent));
        textColour = palette.textTertiary;
    }
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(appfonts::textFont(11.5, 700));
    p.setPen(textColour);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// The task list is used only during the call, while onSnooze is copied into the click handler and
// lives as long as the button. An empty list still gives a whole card, with "0 项" and no rows.
QWidget *buildDueReminderCard(const QList<Task> &tasks, std::function<QCoro::Task<>()> onSnooze)
{
    auto *card = new GlassContainer(GlassLevel::g1, 15, QMargins(16, 14, 16, 12), true);
    card->setObjectName(QStringLiteral("due-reminder-card"));
    card->setBlur(true);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new AppIcon(QStringLiteral("alarm"), 17, paletteRole(&AppPalette::warning)));
    header->addWidget(line(QStringLiteral("到期提醒"), {15, 800}, paletteRole(&AppPalette::textPrimary)));
    header->addStretch(1);
    const QString count = QString::number(tasks.size()) + QStringLiteral(" 项");
    header->addWidget(line(count, {10.5, 500}, paletteRole(&AppPalette::textTertiary), QStringLiteral("due-reminder-count")));
    column->addLayout(header);
    column->addSpacing(9);

    auto *list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(5);
    for (const Task &t : tasks) {
        auto *row = new QHBoxLayout;
        row->setSpacing(7);
        row->addWidget(new Dot, 0, Qt::AlignVCenter);
        auto *name = line(t.name, {13, 600}, paletteRole(&AppPalette::textSecondary),
            QStringLiteral("due-reminder-task-") + QString::number(t.id));
        row->addWidget(name, 1);
        rows->addLayout(row);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport would otherwise paint its own background over the glass of the card.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // Reserves 23 px a row for up to eight rows, so 3 tasks ask for at least 69 and 10 tasks for
    // 184. The list may grow to 320; beyond that it scrolls, which keeps the buttons in view.
    scroll->setMinimumHeight(std::min(int(tasks.size()), 8) * 23);
    scroll->setMaximumHeight(320);
    column->addWidget(scroll);
    column->addSpacing(11);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *ok = new ReminderPill(QStringLiteral("知道了"), QStringLiteral("due-reminder-ok"), ReminderPill::Style::outlined);
    auto *later = new ReminderPill(
        QStringLiteral("稍后提醒"), QStringLiteral("due-reminder-snooze"), ReminderPill::Style::outlined);
    auto *open = new ReminderPill(QStringLiteral("去处理"), QStringLiteral("due-reminder-open"), ReminderPill::Style::filled);
    // The stretches share the width 1 : 1 : 2, so the main action gets half of what the spacing
    // leaves.
    buttons->addWidget(ok, 1);
    buttons->addWidget(later, 1);
    buttons->addWidget(open, 2);
    column->addLayout(buttons);
    card->setChild(body);

    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { ui::closeEnclosingRoute(ok); });
    QObject::connect(open, &QAbstractButton::clicked, open,
        [open] { ui::closeEnclosingRoute(open, QStringLiteral("open")); });
    QObject::connect(later, &QAbstractButton::clicked, later, [later, onSnooze] {
        // The coroutine lambda captures nothing and takes its values as parameters, because those
        // are copied into the coroutine frame. Captures would live in run, which is gone when the
        // click handler returns, while the coroutine may still be waiting.
        auto run = [](QPointer<QWidget> button, std::function<QCoro::Task<>()> snooze) -> QCoro::Task<> {
            // A click that arrives while a snooze is still being written finds the button disabled
            // and ends here.
            if (!button || !button->isEnabled())
                co_return;
            // The button stays disabled through the write and is enabled again only on failure; on
            // success the card closes.
            button->setEnabled(false);
            try {
                auto writing = snooze();
                co_await writing;
            } catch (const std::exception &e) {
                // The dialog stays open; "知道了" and "去处理" still close it.
                if (button) {
                    button->setEnabled(true);
                    AppToast::show(button, QStringLiteral("保存失败：") + QString::fromUtf8(e.what()),
                        {QStringLiteral("error_outline")});
                }
                co_return;
            }
            // Closes without a result, so to the caller a finished snooze looks like "知道了" and
            // unlike "去处理".
            if (button)
                ui::closeEnclosingRoute(button);
        };
        async::spawn(run(later, onSnooze), kTag);
    });
    return card;
}

QWidget *buildWeeklyReminderDialog(const QList<Task> &tasks)
{
    auto *card = new GlassContainer(GlassLevel::g3, 18, QMargins(20, 18, 20, 14), false);
    card->setObjectName(QStringLiteral("weekly-reminder-dialog"));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new IconTile(QStringLiteral("wb_sunny"), 28, 8, 16));
    header->addWidget(line(QStringLiteral("本周工作提醒"), {15, 800}, paletteRole(&AppPalette::textPrimary)), 1);
    column->addLayout(header);
    column->addSpacing(12);
    // Counts all the tasks, not just the rows that follow.
    const QString lead = QStringLiteral("新的一周，本周有 ") + QString::number(tasks.size()) + QStringLiteral(" 件事到期：");
    column->addWidget(line(lead, {13, 600}, paletteRole(&AppPalette::textPrimary), QStringLiteral("weekly-reminder-lead")));
    column->addSpacing(8);
    // Takes the first five in the order given, without sorting. With 8 tasks five rows appear and
    // the line below says "…还有 3 件"; with exactly 5 that line is left out.
    const int shown = std::min<int>(5, tasks.size());
    for (int i = 0; i < shown; ++i) {
        const Task &t = tasks.at(i);
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        auto *date = line(fmtDate(t.deadline), {12, 500}, paletteRole(&AppPalette::textSecondary));
        // A fixed date width makes the names of all rows start at the same place.
        date->setFixedWidth(76);
        row->addWidget(date);
        row->addWidget(line(t.name, {12.5, 500}, paletteRole(&AppPalette::textPrimary),
                           QStringLiteral("weekly-reminder-task-") + QString::number(t.id)),
            1);
        column->addLayout(row);
        column->addSpacing(5);
    }
    if (tasks.size() > 5) {
        const QString more = QStringLiteral("…还有 ") + QString::number(tasks.size() - 5) + QStringLiteral(" 件");
        column->addWidget(line(more, {12, 500}, paletteRole(&AppPalette::textTertiary), QStringLiteral("weekly-reminder-more")));
    }
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch pushes the buttons to the right, where they keep the width their sizeHint asks
    // for.
    buttons->addStretch(1);
    auto *ok = new ReminderPill(QStringLiteral("知道了"), QStringLiteral("weekly-reminder-ok"), ReminderPill::Style::plain);
    auto *all = new ReminderPill(QStringLiteral("看全部"), QStringLiteral("weekly-reminder-all"), ReminderPill::Style::filled);
    buttons->addWidget(ok);
    buttons->addWidget(all);
    column->addLayout(buttons);
    card->setChild(body);
    // The two buttons differ only in the result: none here, "all" for the other, and the caller
    // has to tell them apart by it.
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] { ui::closeEnclosingRoute(ok); });
    QObject::connect(all, &QAbstractButton::clicked, all, [all] { ui::closeEnclosingRoute(all, QStringLiteral("all")); });
    return card;
}
