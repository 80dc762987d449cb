// The update time of a record that arrives from the server or from a backup, held to the
// microsecond. QDateTime keeps milliseconds only, so a remote stamp is never squeezed into one before
// it is compared with the local updated_at (which, read back from whole seconds, has no fraction).
#pragma once

#include "core/utils/time_util.h"

#include <QDateTime>

struct RemoteTime
{
    qint64 micros = 0; // since the Unix epoch

    static constexpr RemoteTime fromMicros(qint64 micros) { return RemoteTime {micros}; }
    static constexpr RemoteTime fromMillis(qint64 millis) { return RemoteTime {millis * 1000}; }
    static RemoteTime fromDateTime(const QDateTime &t) { return RemoteTime {timeutil::epochMicros(t)}; }

    // Whether this time lies strictly after, or strictly before, a local stamp.
    bool isAfter(const QDateTime &local) const { return micros > timeutil::epochMicros(local); }
    bool isBefore(const QDateTime &local) const { return micros < timeutil::epochMicros(local); }

    bool operator==(const RemoteTime &) const = default;
};
