// Playback through the host's audio bridge: "veldo/audio" plays, pauses, resumes, seeks and stops
// one file; "veldo/audio/pos" carries the playing position in milliseconds and ends when the file
// has played to its end. Errors of the host ("AUDIO_ERROR") and a host without the channel
// (MissingPluginException) reach the caller unchanged; the playback sheet reports them.
#pragma once

#include "platform/async/stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Starts the file from its beginning; gives its duration in milliseconds, 0 for an empty reply (a
// reply that is no number, or one beyond 64 bits, is an error).
QCoro::Task<qint64> audioPlay(QString path);
QCoro::Task<> audioPause();
QCoro::Task<> audioResume();
QCoro::Task<> audioStop();
QCoro::Task<> audioSeek(qint64 milliseconds);

// The playing positions: each event a number cut to its integer part, an empty event 0; a value
// that is no number, or one beyond 64 bits, arrives as an error. Every listen opens its own
// subscription with the host, which serves only the latest listener; the stream is done when the
// file has played to its end.
async::Stream<qint64> audioPositionStream();
