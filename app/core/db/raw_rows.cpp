#include "core/db/raw_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Blocks grow from a few rows' worth to a megabyte: a small result stays small, and a first pull's
// ten thousand rows take a handful of allocations.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

} // namespace

void RawRows::grow(std::size_t size)
{
    const std::size_t partial = _used - _rowBegin;
    const std::size_t next = std::clamp<std::size_t>(_capacity * 2, kFirstBlock, kLargestBlock);
    const std::size_t capacity = std::max(next, partial + size);
    auto block = std::make_unique_for_overwrite<char[]>(capacity);
    if (partial > 0)
        std::memcpy(block.get(), _block + _rowBegin, partial);
    _block = block.get();
    _blocks.push_back(std::move(block));
    _capacity = capacity;
    _used = partial;
    _rowBegin = 0;
}

void RawRows::join(RawRows &&other)
{
    _rows.insert(_rows.end(), other._rows.begin(), other._rows.end());
    // The rows after these are the other's: appending goes on in its last block.
    std::move(other._blocks.begin(), other._blocks.end(), std::back_inserter(_blocks));
    if (!other._blocks.empty()) {
        _block = other._block;
        _capacity = other._capacity;
        _used = other._used;
        _rowBegin = other._rowBegin;
    }
    other = RawRows();
}
