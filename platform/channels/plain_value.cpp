/*
 * Reduces a QVariant to a small set of types: null, bool, 64-bit signed integer, double, string,
 * byte array, list and string-keyed map. Containers are rebuilt element by element through
 * recursion, and the path to the current element grows along the way, so an error can name the
 * exact spot. A single refused element fails the whole conversion. Converting a result again
 * leaves it unchanged.
 */
#include "platform/channels/plain_value.h"

#include "platform/channels/channel_errors.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace channels {

namespace {

QString typeNameOf(const QVariant &value)
{
    const char *name = value.metaType().name();
    return name ? QString::fromLatin1(name) : QStringLiteral("unknown");
}

QVariantMap plainMap(const QVariantMap &map, const QString &where)
{
    QVariantMap out;
    // Extends the path with the key: entry "size" under "args" is reported as "args.size".
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), toPlainValue(it.value(), where + QLatin1Char('.') + it.key()));
    return out;
}

} // namespace

QVariant toPlainValue(const QVariant &value, const QString &where)
{
    switch (value.metaType().id()) {
    // An empty variant and a null pointer both become the invalid QVariant, the one form of null.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QVariant();
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Double:
        return value;
    case QMetaType::Float:
        // Widening is exact, so no digits are lost.
        return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
        // These types are at most 32 bits wide on Qt's platforms, so the cast can't overflow:
        // 4294967295 stays 4294967295.
        return QVariant(static_cast<qint64>(value.toULongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Long types can exceed the signed range: 9223372036854775807 passes, and one more throws.
        const qulonglong u = value.toULongLong();
        // A value above the signed range cannot be carried without changing it.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw NonPlainValueError(where, QStringLiteral("超出 64 位整数范围的无符号整数"));
        return QVariant(static_cast<qint64>(u));
    }
    case QMetaType::QStringList: {
        QVariantList out;
        for (const QString &s : value.toStringList())
            out.append(s);
        return out;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QVariantList out;
        out.reserve(list.size());
        // Extends the path with the index: the third element of "args" is reported as "args[2]".
        for (qsizetype i = 0; i < list.size(); ++i)
            out.append(toPlainValue(list.at(i), where + QLatin1Char('[') + QString::number(i) + QLatin1Char(']')));
        return out;
    }
    case QMetaType::QVariantMap:
        return plainMap(value.toMap(), where);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // Copied into a map first, so the result has one container type with sorted keys; the
        // values are converted afterwards in plainMap.
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return plainMap(map, where);
    }
    default:
        break;
    }
    // QVariant converts many things to maps or lists (a QMap<int, QVariant>, a QJsonObject);
    // none of them is refused by accident here, because only the exact types above pass.
    throw NonPlainValueError(where, typeNameOf(value));
}

bool isPlainValue(const QVariant &value)
{
    // Runs the full conversion and discards the result, so the check can't disagree with it, but
    // costs as much.
    try {
        (void)toPlainValue(value);
        return true;
    } catch (const NonPlainValueError &) {
        return false;
    }
}

} // namespace channels
