// The icon and colour that stand for a category wherever it is shown. Icons are names of the Material
// icon set (drawn from the Material Icons font by ligature); colours are 32-bit ARGB.
#pragma once

#include <QRgb>
#include <QString>

struct MaterialIcon
{
    QString name; // ligature name, e.g. "directions_car"
    bool outlined = false; // the outlined form of the icon rather than the filled one

    bool operator==(const MaterialIcon &) const = default;
};

struct CategoryStyleData
{
    MaterialIcon icon;
    QRgb color = 0;

    bool operator==(const CategoryStyleData &) const = default;
};

class CategoryStyle
{
public:
    CategoryStyle() = delete;

    // The style of the trimmed name; a name outside the built-ins gets the outlined "category" icon
    // in 0xFF0A84FF.
    static CategoryStyleData of(const QString &name);
    static QRgb colorOf(const QString &name);
};
