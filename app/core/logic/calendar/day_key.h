// Day keys: "YYYY-MM-DD" of a local calendar day. They key the duty roster's records and the
// lunar, solar-term and holiday tables, and travel inside the stored roster text.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QDateTime;

// The day as "YYYY-MM-DD", the year padded to four digits, month and day to two.
QString dayKey(const QDate &day);
// The calendar day of a local date-time.
QString dayKey(const QDateTime &moment);

// Strict reading of a day key: blanks around it are allowed, anything else must be exactly
// four digits, "-", two digits, "-", two digits, naming a day that exists (2026-02-30 does not).
std::optional<QDate> parseDayKey(const QString &text);
