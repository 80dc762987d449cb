/*
 * Opens the picker card through the dialog service, waits for its route to close and turns the
 * route's result into a pick or nothing. The free functions hold the date rules that the card
 * applies as well: keeping a day inside its month, and building the final moment from month, day
 * and time.
 */
#include "pages/widgets/calendar/calendar_card_picker.h"

#include "pages/widgets/calendar/calendar_card_sheet.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "platform/ui/sheet_rule.h"

#include <QDate>

#include <algorithm>

QDateTime CalendarCardPick::dateOnly() const
{
    return QDateTime(date.date(), QTime(0, 0));
}

QCoro::Task<std::optional<CalendarCardPick>> CalendarCardPicker::show(
    QWidget *context, std::optional<QDateTime> initial, bool initialTimed, CalendarCardMode mode)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    ui::SheetOptions options;
    options.edge = ui::WideEdge::AtLeast;
    options.dialog.maxWidth = 420;
    options.dialog.insets = QMargins(24, 12, 24, 12);
    options.sheet.maxHeightFactor = 1.0;
    // The builder holds a QPointer, so a context destroyed before it runs gives width 0, not a
    // dangling read.
    QPointer<QWidget> where(context);
    auto build = [where, initial, initialTimed, mode]() -> QWidget * {
        // The same rule the service applies: a dialog from 420 wide up, a sheet below.
        const ui::Navigator *nav = where ? ui::Navigator::of(where) : nullptr;
        const int width = nav ? nav->windowWidth() : 0;
        const bool dialog
            = ui::sheetPresentationFor(width, ui::WideEdge::AtLeast) == ui::SheetPresentation::CentredDialog;
        return new CalendarCardPanel(new CalendarCardSheet(mode, initial, initialTimed), dialog);
    };
    auto shown = dialogs->showSheet(dialogName, build, options);
    const QVariant result = co_await std::move(shown);
    // Cancelling closes the route with an invalid QVariant, which ends here as nullopt.
    if (!result.canConvert<CalendarCardPick>() || result.metaType() != QMetaType::fromType<CalendarCardPick>())
        co_return std::nullopt;
    co_return result.value<CalendarCardPick>();
}

int clampDayToMonth(int month, int day, int year)
{
    // The month is clamped first so that the QDate is valid: day 31 in month 2 of 2023 becomes 28.
    const int days = QDate(year, std::clamp(month, 1, 12), 1).daysInMonth();
    return std::clamp(day, 1, days);
}

QDateTime assemblePickDate(int month, int day, bool timed, int hour, int minute, const QDateTime &now)
{
    // Nothing but the year of `now` is used. An untimed pick ignores hour and minute.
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
