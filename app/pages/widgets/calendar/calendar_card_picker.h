// The one date-and-time picker of the app: every screen that asks for a day, a time or a deadline
// opens it through CalendarCardPicker::show and gets a pick or nothing. It opens as a centred
// dialog on a wide window and as a bottom sheet on a narrow one, under the dialog name
// "calendar-card-picker" (tests answer it by that name with a CalendarCardPick).
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

enum class CalendarCardMode { full, dateOnly, timeOnly };

struct CalendarCardPick
{
    // The picked moment; without a time, the picked day at 23:59:59.
    QDateTime date {};
    bool timed = false;

    QDateTime dateOnly() const;
    int hour() const { return date.time().hour(); }
    int minute() const { return date.time().minute(); }
    bool operator==(const CalendarCardPick &) const = default;
};
Q_DECLARE_METATYPE(CalendarCardPick)

class CalendarCardPicker
{
public:
    static inline const QString dialogName = QStringLiteral("calendar-card-picker");

    static QCoro::Task<std::optional<CalendarCardPick>> show(QWidget *context, std::optional<QDateTime> initial,
        bool initialTimed = false, CalendarCardMode mode = CalendarCardMode::full);
};

// `day` limited to the days of `month` (1..12) in `year`.
int clampDayToMonth(int month, int day, int year);
// The day (clamped to its month) of `now`'s year, at hour:minute when timed, else at 23:59:59.
QDateTime assemblePickDate(int month, int day, bool timed, int hour, int minute, const QDateTime &now);
// "3月7日", or "3月7日 09:05" when timed.
QString fmtPickerCN(const QDateTime &date, bool timed);
