// Names and labels of the app's enumerations. Every member has a stored name (what the database,
// synchronisation and backup write) and a Chinese display label; the member's value is its index in
// declaration order. An enumeration takes part by specialising EnumInfo with its type name and one
// entry per member, in order.
#pragma once

#include "platform/async/app_error.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

struct EnumEntry
{
    std::u16string_view name;
    std::u16string_view label;
};

template<class E>
struct EnumInfo; // static constexpr std::u16string_view typeName; static constexpr std::array<EnumEntry, N> entries;

// A stored name that no member of the enumeration has.
class NoSuchElementError : public AppError
{
public:
    NoSuchElementError(const QString &typeName, const QString &name)
        : AppError(QStringLiteral("数据中有无法识别的取值：%1 “%2”").arg(typeName, name))
        , _typeName(typeName)
        , _name(name)
    {
    }
    const QString &typeName() const { return _typeName; }
    const QString &name() const { return _name; }

private:
    QString _typeName;
    QString _name;
};

namespace enumdetail {
inline QString text(std::u16string_view v)
{
    return QString::fromUtf16(v.data(), static_cast<qsizetype>(v.size()));
}
template<class E> const EnumEntry *entry(E e)
{
    const auto i = static_cast<std::size_t>(e);
    return i < EnumInfo<E>::entries.size() ? &EnumInfo<E>::entries[i] : nullptr;
}
} // namespace enumdetail

template<class E> QString enumTypeName()
{
    return enumdetail::text(EnumInfo<E>::typeName);
}

// The stored name, e.g. "done".
template<class E> QString enumName(E e)
{
    const EnumEntry *en = enumdetail::entry(e);
    return en ? enumdetail::text(en->name) : QString();
}

// The Chinese label, e.g. "已完成".
template<class E> QString enumLabel(E e)
{
    const EnumEntry *en = enumdetail::entry(e);
    return en ? enumdetail::text(en->label) : QString();
}

// The text form for diagnostics: "TaskStatus.done".
template<class E> QString enumDebugText(E e)
{
    return enumTypeName<E>() + QLatin1Char('.') + enumName(e);
}

// Every member in declaration order.
template<class E> QList<E> enumValues()
{
    QList<E> out;
    for (std::size_t i = 0; i < EnumInfo<E>::entries.size(); ++i)
        out.append(static_cast<E>(i));
    return out;
}

// The member with exactly this name (case and blanks count), or none.
template<class E> std::optional<E> enumByName(const QString &name)
{
    const auto &entries = EnumInfo<E>::entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (QStringView(name) == QStringView(entries[i].name.data(), qsizetype(entries[i].name.size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The member with exactly this name; NoSuchElementError when there is none. Reading a stored
// enumeration column goes through here, so a bad name fails the read instead of guessing.
template<class E> E enumByNameOrThrow(const QString &name)
{
    if (auto e = enumByName<E>(name))
        return *e;
    throw NoSuchElementError(enumTypeName<E>(), name);
}
