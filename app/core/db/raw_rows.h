// The rows of a query as SQLite gave them (the type and bytes of every column, back to back), kept
// from one read to the next to recognise the rows that did not change. Each row's bytes lie in one
// piece in blocks that never move once written: a row stays where it is while more are appended,
// and the rows of several readers (a table read in ranges of ids at once) join without a copy.
#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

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

    qsizetype size() const { return qsizetype(_rows.size()); }
    QByteArrayView at(qsizetype i) const { return _rows[std::size_t(i)]; }
    void reserve(qsizetype rows) { _rows.reserve(std::size_t(rows)); }

    // The other's rows after these, its blocks taken over; the other is left empty.
    void join(RawRows &&other);

private:
    // A new block for the row under way, which moves there with the bytes to come.
    void grow(std::size_t size);

    std::vector<std::unique_ptr<char[]>> _blocks;
    char *_block = nullptr;
    std::size_t _capacity = 0;
    std::size_t _used = 0;
    std::size_t _rowBegin = 0;
    bool _emptyRowsHere = false; // an empty row points into the current block
    std::vector<QByteArrayView> _rows;
};
