// What a failed Word export leaves behind: one line in "docx_err.log" in the temporary directory and
// a "[DOCX-ERR]" debug line; and the short form of the error a toast shows. Every Word export (the
// weekly report, filled document templates) reports through these.
#pragma once

#include <QDateTime>
#include <QString>

inline constexpr auto kDocxErrorLogName = "docx_err.log";
inline constexpr int kDocxErrorToastLimit = 120;

// "2026-03-05 10:00:00.123 <error>\n": the local time with milliseconds, a blank and the error with
// its line breaks made blanks, so one failure is always one line.
QString docxErrorLogLine(const QDateTime &time, const QString &error);

// Appends the line for now to the log and writes the debug line. A failure to write is ignored.
void appendDocxErrorLog(const QString &error);

// The error cut to its first `limit` UTF-16 units when longer, one unit fewer when the cut would
// split a surrogate pair.
QString cutErrorText(const QString &error, int limit = kDocxErrorToastLimit);
