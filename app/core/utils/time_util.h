// ISO-8601 texts of date-times, and time at microsecond precision.
//
// QDateTime keeps milliseconds only, while times that arrive by synchronisation can carry
// microseconds; those are compared as microseconds since the epoch (parseIsoMicros), never by
// turning them into QDateTime first.
#pragma once

#include <QDateTime>
#include <QString>

class QTimeZone;

#include <optional>

namespace timeutil {

// "2026-03-09T14:05:00.000": four-digit year (a sign and six digits outside 0…9999), the time with
// milliseconds, no zone designator for a local time, "Z" for a universal one (a time with a fixed
// offset is written as universal). An invalid date-time gives the empty text.
// True for a wall time of this device: Qt::LocalTime, or the system zone (as rows read back).
bool isLocalTime(const QDateTime &t);

QString isoText(const QDateTime &t);
// The empty text for no time.
QString isoText(const std::optional<QDateTime> &t);

// Reads a date alone or a date and a time (separated by "T" or a blank), with an optional fraction of
// a second and an optional zone designator ("Z" or a numeric offset such as +08:00, +0800, +08).
// Without a designator the text is local time and gives a local date-time, with one a universal
// date-time. Digits of the fraction beyond milliseconds are dropped. Anything else gives none.
std::optional<QDateTime> parseIso(const QString &text);
// The same instant always as a universal date-time, made without a trip through the C library.
std::optional<QDateTime> parseIsoUtc(const QString &text);

// The instant secs since the epoch as a date-time in zone, equal in every respect to
// QDateTime::fromSecsSinceEpoch(secs, zone) but smaller: made from the instant, Qt gives each value
// a private copy of the zone's own data (some two hundred bytes), while one made from its wall time
// shares the zone. A list of a hundred thousand tasks holds a value for almost every second it names.
QDateTime zonedFromSecs(qint64 secs, const QTimeZone &zone);

// Milliseconds since the epoch of a local wall time, as QDateTime(date, time, Qt::LocalTime) gives
// them, without its trip through the C library for every value on days far from a change of offset.
qint64 localToEpochMs(const QDate &date, const QTime &time);

// The same texts at full precision: microseconds since the Unix epoch.
std::optional<qint64> parseIsoMicros(const QString &text);

// Microseconds since the Unix epoch of a date-time (its milliseconds times 1000).
inline qint64 epochMicros(const QDateTime &t)
{
    return t.toMSecsSinceEpoch() * 1000;
}

} // namespace timeutil
