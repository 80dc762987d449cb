#include "core/db/raw_rows.h"

#include <QHashFunctions>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <new>
#include <cstring>
#include <iterator>

namespace {

// Blocks grow from a few rows' worth to a megabyte: a small result stays small, and a first pull's
// ten thousand rows take a handful of allocations.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

struct DigestSeeds
{
    std::size_t first;
    std::size_t second;
};

const DigestSeeds &digestSeeds()
{
    static const DigestSeeds seeds = [] {
        QRandomGenerator *random = QRandomGenerator::system();
        return DigestSeeds {std::size_t(random->generate64()) | 1, std::size_t(random->generate64()) | 2};
    }();
    return seeds;
}

} // namespace

RowDigest RowDigest::of(QByteArrayView bytes)
{
    static_assert(sizeof(std::size_t) == sizeof(quint64), "a digest half is the platform's 64-bit hash");
    const DigestSeeds &seeds = digestSeeds();
    return RowDigest {quint64(qHashBits(bytes.data(), std::size_t(bytes.size()), seeds.first)),
        quint64(qHashBits(bytes.data(), std::size_t(bytes.size()), seeds.second)), bytes.size()};
}

RawRows::Block::Block(std::size_t size)
    : _size(size)
{
#ifdef Q_OS_UNIX
    void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    _data = static_cast<char *>(pages);
#else
    _data = new char[size];
#endif
}

void RawRows::Block::release() noexcept
{
    if (!_data)
        return;
#ifdef Q_OS_UNIX
    munmap(_data, _size);
#else
    delete[] _data;
#endif
    _data = nullptr;
}

void RawRows::grow(std::size_t size)
{
    const std::size_t partial = _used - _rowBegin;
    const std::size_t next = std::clamp<std::size_t>(_capacity * 2, kFirstBlock, kLargestBlock);
    // A row larger than a block gets a block of its own, twice what it needs so far, so that a long
    // row appended a column at a time moves a few times, not at every column.
    const std::size_t capacity = std::max(next, 2 * (partial + size));
    Block block(capacity);
    if (partial > 0)
        std::memcpy(block.data(), _block + _rowBegin, partial);
    _block = block.data();
    // A block that held nothing but the row under way goes: no ended row lies in it.
    if (!_blocks.empty() && _rowBegin == 0 && !_emptyRowsHere)
        _blocks.back() = std::move(block);
    else
        _blocks.push_back(std::move(block));
    _emptyRowsHere = false;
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
        _emptyRowsHere = other._emptyRowsHere;
    }
    other = RawRows();
}
