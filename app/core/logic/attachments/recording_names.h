// Names and labels of voice recordings, and the attachment row of a stored recording.
#pragma once

#include "core/db/attachments.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The extension after the last "." of the last path segment, in lower case, when that "." is neither
// its first nor its last character; "" otherwise (".m4a" and "memo." have none).
QString recordingExtOf(const QString &name);
// m4a, aac, mp3, wav, amr, ogg, flac, 3gp or opus: such files are played, not opened, and not uploaded.
bool isRecordingName(const QString &nameOrPath);
// 45″ below a minute; 1′05″ from a minute on (minutes are not carried into hours).
QString recordingDurationLabel(qint64 seconds);
// "录音_" + month, day, "_", hour, minute, second, each two digits, + ".m4a".
QString recordingDisplayName(const QDateTime &at);
// The row of a stored recording: its name and path, no image, the module item only when given (a
// recording without one is a cabinet file), every other column at its default.
AttachmentsCompanion buildRecordingCompanion(
    const QString &name, std::optional<qint64> moduleItemId, const QString &storedPath);
