#include "pages/widgets/calendar/calendar_card_picker.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands in for the card until the calendar screens provide it: it offers the initial moment as is.
QWidget *buildPendingCard(const CalendarCardPick &initial)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("pending-CalendarCardPicker"));
    auto *layout = new QVBoxLayout(card);
    auto *text = new QLabel(fmtPickerCN(initial.date, initial.timed));
    text->setAccessibleName(text->text());
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    auto *ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("ccp-ok"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::closeEnclosingRoute(card, {}); });
    QObject::connect(ok, &QPushButton::clicked, card,
        [card, initial] { ui::closeEnclosingRoute(card, QVariant::fromValue(initial)); });
    return card;
}

} // namespace

QDateTime CalendarCardPick::dateOnly() const
{
    return QDateTime(date.date(), QTime(0, 0));
}

QCoro::Task<std::optional<CalendarCardPick>> CalendarCardPicker::show(
    QWidget *context, std::optional<QDateTime> initial, bool initialTimed, CalendarCardMode mode)
{
    Q_UNUSED(mode);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    CalendarCardPick start;
    start.date = initial.value_or(QDateTime::currentDateTime());
    start.timed = initialTimed;
    ui::SheetOptions options;
    options.edge = ui::WideEdge::AtLeast;
    options.dialog.maxWidth = 420;
    auto shown = dialogs->showSheet(dialogName, [start] { return buildPendingCard(start); }, options);
    const QVariant result = co_await std::move(shown);
    if (!result.canConvert<CalendarCardPick>() || result.metaType() != QMetaType::fromType<CalendarCardPick>())
        co_return std::nullopt;
    co_return result.value<CalendarCardPick>();
}

int clampDayToMonth(int month, int day, int year)
{
    const int days = QDate(year, std::clamp(month, 1, 12), 1).daysInMonth();
    return std::clamp(day, 1, days);
}

QDateTime assemblePickDate(int month, int day, bool timed, int hour, int minute, const QDateTime &now)
{
    const int year = now.date().year();
    const QDate d(year, month, clampDayToMonth(month, day, year));
    return timed ? QDateTime(d, QTime(hour, minute, 0)) : QDateTime(d, QTime(23, 59, 59));
}

QString fmtPickerCN(const QDateTime &date, bool timed)
{
    QString text = QString::number(date.date().month()) + QStringLiteral("月") + QString::number(date.date().day())
        + QStringLiteral("日");
    if (timed)
        text += QStringLiteral(" ") + date.time().toString(QStringLiteral("HH:mm"));
    return text;
}
