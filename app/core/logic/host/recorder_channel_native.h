// Voice recording through the host over "veldo/record". The macOS host does not serve it, so there
// every start reads as unavailable and the recording sheet says so; the contract below is the one
// for hosts that do. Every failure is folded into the results: nothing here throws.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class RecordingStart { started, permissionDenied, unavailable };

struct RecordingStopResult
{
    QString path; // the recorded file
    qint64 seconds = 0; // its length in whole seconds

    bool operator==(const RecordingStopResult &) const = default;
};

// "started" starts, "permission" is a refused microphone; any other reply or failure is unavailable.
QCoro::Task<RecordingStart> startRecording();
// The recorded file for a reply {"path": non-empty text, "seconds": number}; seconds that are no
// number, or a number beyond 64 bits, read as 0. Any other reply or failure gives nothing.
QCoro::Task<std::optional<RecordingStopResult>> stopRecording();
// Discards a recording in progress; failures are ignored.
QCoro::Task<> cancelRecording();
