#include "core/utils/parallel_util.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <vector>

namespace parallel {

void forEachChunk(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)> &work)
{
    chunk = std::max<std::size_t>(chunk, 1);
    if (count <= chunk) {
        if (count > 0)
            work(0, count);
        return;
    }
    std::vector<std::size_t> starts;
    starts.reserve(count / chunk + 1);
    for (std::size_t from = 0; from < count; from += chunk)
        starts.push_back(from);
    // The calling thread takes ranges too, so this finishes even while the pool is busy elsewhere.
    QtConcurrent::blockingMap(starts, [&](const std::size_t &from) { work(from, std::min(from + chunk, count)); });
}

} // namespace parallel
