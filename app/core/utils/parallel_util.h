// Pure work over many independent items (parsing, decoding, encoding records) spread over the
// processor's cores, for the lists of thousands a first pull or a full read brings.
#pragma once

#include <cstddef>
#include <functional>

namespace parallel {

// Calls work(from, to) for consecutive ranges of at most `chunk` items covering [0, count), on the
// global thread pool and the calling thread together, and returns when all are done. With one range
// or fewer it runs at once on the calling thread. The ranges must not touch shared state unguarded;
// work must not throw.
void forEachChunk(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)> &work);

} // namespace parallel
