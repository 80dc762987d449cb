// The rows of a query as SQLite gave them (the type and bytes of every column, back to back), held
// while a read builds its new records from them. Each row's bytes lie in one piece in blocks that
// never move once written: a row stays where it is while more are appended, and the rows of several
// readers (a table read in ranges of ids at once) join without a copy.
//
// What a watched query keeps of a row from one read to the next is only its digest: 16 bytes in
// place of the row's few hundred.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

// Two differently seeded hashes of a row's bytes, and their count. The seeds are drawn once per run,
// so rows made to collide cannot be written ahead; by chance two different rows share a digest about
// once in 2^128 pairs.
struct RowDigest
{
    quint64 first = 0;
    quint64 second = 0;
    qsizetype size = 0;

    static RowDigest of(QByteArrayView bytes);
    bool operator==(const RowDigest &) const = default;
};

inline std::size_t qHash(const RowDigest &d, std::size_t seed = 0) noexcept
{
    return std::size_t(d.first) ^ seed;
}

class RawRows
{
public:
    // A row is begun, its bytes appended, and then ended; only an ended row counts.
    void begin() { _rowBegin = _used; }
    void append(const char *bytes, std::size_t size)
    {
        if (size == 0)
            return;
        if (_used + size > _capacity)
            grow(size);
        std::memcpy(_block + _used, bytes, size);
        _used += size;
    }
    void push(char byte) { append(&byte, 1); }
    void end()
    {
        _rows.emplace_back(_block + _rowBegin, qsizetype(_used - _rowBegin));
        _emptyRowsHere = _emptyRowsHere || _used == _rowBegin;
    }

    // The last ended row taken back, its bytes given up to the next row.
    void dropLast()
    {
        _rows.pop_back();
        _used = _rowBegin;
    }

    qsizetype size() const { return qsizetype(_rows.size()); }
    QByteArrayView at(qsizetype i) const { return _rows[std::size_t(i)]; }
    void reserve(qsizetype rows) { _rows.reserve(std::size_t(rows)); }

    // The other's rows after these, its blocks taken over; the other is left empty.
    void join(RawRows &&other);

private:
    // A new block for the row under way, which moves there with the bytes to come.
    void grow(std::size_t size);

    // A block of its own pages where the system allows it: freed, it goes back to the system at
    // once rather than stay with the allocator (which after one large block freed keeps blocks of
    // that size for itself), so a read's bytes do not stay resident after it.
    class Block
    {
    public:
        explicit Block(std::size_t size);
        Block(Block &&other) noexcept
            : _data(std::exchange(other._data, nullptr))
            , _size(std::exchange(other._size, 0))
        {
        }
        Block &operator=(Block &&other) noexcept
        {
            if (this != &other) {
                release();
                _data = std::exchange(other._data, nullptr);
                _size = std::exchange(other._size, 0);
            }
            return *this;
        }
        ~Block() { release(); }
        char *data() const { return _data; }

    private:
        void release() noexcept;
        char *_data = nullptr;
        std::size_t _size = 0;
    };

    std::vector<Block> _blocks;
    char *_block = nullptr;
    std::size_t _capacity = 0;
    std::size_t _used = 0;
    std::size_t _rowBegin = 0;
    bool _emptyRowsHere = false; // an empty row points into the current block
    std::vector<QByteArrayView> _rows;
};
