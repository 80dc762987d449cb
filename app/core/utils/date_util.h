// Dates as the screens show them in Chinese, and the calendar-day tests behind them. None of these
// reads the clock: a routine that needs the present takes it as now. All date-times are read as
// local time; the date of a date-time is its local calendar day.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Decimal text padded on the left with "0" to at least two characters: 7 gives "07".
QString p2(int value);

// "03-09".
QString fmtMd(const QDateTime &t);
// "周一" … "周日".
QString weekdayCn(const QDateTime &t);
// "03-09 周一".
QString fmtDate(const QDateTime &t);

// The local calendar day of a date-time.
QDate localDate(const QDateTime &t);

namespace dateutil_detail {
class SystemOffsets;
}

// Local days, as localDate() gives them, and times of day for a routine that reads one per row of
// a long list: the zone's offsets kept for this thread are found once, not at every call. Used on
// the thread that made it.
class LocalTimeReader
{
public:
    LocalTimeReader();
    QDate date(const QDateTime &t) const;
    // Milliseconds from local midnight to the local time of day.
    int msecsOfDay(const QDateTime &t) const;

private:
    dateutil_detail::SystemOffsets &_offsets;
};

bool isSameDay(const QDateTime &a, const QDateTime &b);
// The date of t lies before the date of now.
bool isBeforeToday(const QDateTime &t, const QDateTime &now);
// Calendar days from the date of now to the date of t; negative when t lies in the past.
int daysUntil(const QDateTime &t, const QDateTime &now);
// Calendar days from the date of t to the date of now.
int overdueDays(const QDateTime &t, const QDateTime &now);
// 23:59:59 local, the whole-day deadline (milliseconds are not looked at).
bool isEndOfDay(const QDateTime &t);

// The deadline line of a task: "超期 3 天", "剩 2 天", "今天" or "18:00 前".
QString whenText(const QDateTime &deadline, const QDateTime &now);
// The age of a past moment: "刚刚", "5 分钟前", "3 小时前", "昨天", "4 天前", "03-02" or "2025-12-30".
QString relTimeText(const QDateTime &t, const QDateTime &now);
