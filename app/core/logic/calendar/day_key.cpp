#include "core/logic/calendar/day_key.h"

#include "core/utils/text_util.h"

#include <QDateTime>
#include <QRegularExpression>

QString dayKey(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString dayKey(const QDateTime &moment)
{
    return dayKey(moment.date());
}

std::optional<QDate> parseDayKey(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto match = pattern.match(textutil::trimmed(text));
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // QDate refuses a day the month does not have instead of rolling it over, which is exactly
    // the refusal we want for 2026-02-30.
    const QDate date(year, month, day);
    if (!date.isValid() || date.month() != month || date.day() != day)
        return std::nullopt;
    return date;
}
