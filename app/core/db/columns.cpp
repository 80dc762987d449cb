#include "core/db/columns.h"

#include "core/utils/time_util.h"

namespace columns::detail {

qint64 secsSinceEpoch(const QDateTime &t)
{
    // A local value's wall time is at hand; timeutil turns it into an instant without Qt's per-value
    // trip through the C library.
    if (t.timeSpec() != Qt::LocalTime || !t.isValid())
        return t.toSecsSinceEpoch();
    // The same rounding as toSecsSinceEpoch, which divides the milliseconds.
    return timeutil::localToEpochMs(t.date(), t.time()) / 1000;
}

} // namespace columns::detail
