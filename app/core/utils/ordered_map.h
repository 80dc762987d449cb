// A small map from text keys that keeps its entries in insertion order, for the JSON objects of the
// settings rows whose order a reader sees (the stored text, the extra fields of a task). Lookups are
// linear: these maps hold a handful of entries per task.
#pragma once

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
    bool contains(const QString &key) const { return find(key) != nullptr; }

    const V *find(const QString &key) const
    {
        for (const Entry &e : _entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    V value(const QString &key, const V &fallback = V()) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // A key already present keeps its place and takes the new value; a new key goes last.
    void insert(const QString &key, V value)
    {
        for (Entry &e : _entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        _entries.append(Entry(key, std::move(value)));
    }
    bool remove(const QString &key)
    {
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (_entries[i].first == key) {
                _entries.removeAt(i);
                return true;
            }
        }
        return false;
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
    QList<Entry> _entries;
};
