// One row of a result: its values in select order and the column names they came under.
#pragma once

#include "platform/sql/sql_value.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace sql {

class Row
{
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
        : _names(std::move(names))
        , _values(std::move(values))
    {
    }

    int size() const { return int(_values.size()); }
    const SqlValue &at(int index) const { return _values.at(index); }
    const QStringList &names() const
    {
        static const QStringList none;
        return _names ? *_names : none;
    }
    // Index of the column with this name, or -1.
    int indexOf(QStringView name) const
    {
        if (!_names)
            return -1;
        for (int i = 0; i < _names->size(); ++i) {
            if (_names->at(i) == name)
                return i;
        }
        return -1;
    }
    // The value under name; NULL when the row has no such column.
    SqlValue value(QStringView name) const
    {
        const int i = indexOf(name);
        return i < 0 ? SqlValue() : _values.at(i);
    }
    const QList<SqlValue> &values() const { return _values; }

private:
    std::shared_ptr<const QStringList> _names;
    QList<SqlValue> _values;
};

} // namespace sql
