// A map from text keys that keeps its entries in insertion order, for the JSON objects of the
// settings rows whose order a reader sees (the stored text, the extra fields of a task). A task's map
// holds a handful of entries and is looked up along them; a map of every task (or an attachment
// list a peer filled) can hold tens of thousands, so past a few entries a hash of each key's place
// is kept beside them and inserting stays constant in time on average.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

template<class V> class OrderedMap
{
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const Entry &e : entries)
            insert(e.first, e.second);
    }

    bool isEmpty() const { return _entries.isEmpty(); }
    qsizetype size() const { return _entries.size(); }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }

    const V *find(const QString &key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &_entries.at(i).second;
    }
    V value(const QString &key, const V &fallback = V()) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // A key already present keeps its place and takes the new value; a new key goes last.
    void insert(const QString &key, V value)
    {
        const qsizetype i = indexOf(key);
        if (i >= 0) {
            _entries[i].second = std::move(value);
            return;
        }
        _entries.append(Entry(key, std::move(value)));
        if (!_places.isEmpty())
            _places.insert(key, _entries.size() - 1);
        else if (_entries.size() > kLinearEntries)
            rebuildPlaces();
    }
    // Linear in the entries after the removed one, whose places move up.
    bool remove(const QString &key)
    {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return false;
        _entries.removeAt(i);
        if (_entries.size() <= kLinearEntries)
            _places.clear();
        else
            rebuildPlaces();
        return true;
    }

    QStringList keys() const
    {
        QStringList out;
        out.reserve(_entries.size());
        for (const Entry &e : _entries)
            out.append(e.first);
        return out;
    }

    auto begin() const { return _entries.cbegin(); }
    auto end() const { return _entries.cend(); }
    const QList<Entry> &entries() const { return _entries; }

    bool operator==(const OrderedMap &other) const { return _entries == other._entries; }

private:
    // Up to this many entries a key is found by comparing it along them, cheaper than hashing it.
    static constexpr qsizetype kLinearEntries = 16;

    qsizetype indexOf(const QString &key) const
    {
        if (!_places.isEmpty())
            return _places.value(key, -1);
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (_entries.at(i).first == key)
                return i;
        }
        return -1;
    }

    void rebuildPlaces()
    {
        _places.clear();
        _places.reserve(_entries.size());
        for (qsizetype i = 0; i < _entries.size(); ++i)
            _places.insert(_entries.at(i).first, i);
    }

    QList<Entry> _entries;
    QHash<QString, qsizetype> _places; // key to its index in _entries; empty while the entries are few
};
