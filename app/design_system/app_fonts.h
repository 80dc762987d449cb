// The type families of the system and fonts built from logical-pixel sizes. Each family list ends
// with "Noto Sans CJK SC", so Chinese text renders wherever the named families are missing.
#pragma once

#include <QFont>
#include <QStringList>

namespace appfonts {

// "PingFang SC", "Hiragino Sans GB", "Microsoft YaHei": all running text.
const QStringList &textFamilies();
// "Songti SC", "STSong", "SimSun", "Noto Serif SC", "serif": the brand mark, monograms, the slogan.
// The generic names stand for the families the system gives for them.
const QStringList &serifFamilies();
// "SF Mono", "Menlo", "Monaco", "monospace": the small monospaced captions of the sign-in page.
const QStringList &monoFamilies();

// A font of the families at a size in logical pixels (fractions kept), a CSS-style weight
// (100 … 900) and extra space after each character in logical pixels.
QFont font(const QStringList &families, double pixelSize, int weight = 400, double letterSpacing = 0);

inline QFont textFont(double pixelSize, int weight = 400, double letterSpacing = 0)
{
    return font(textFamilies(), pixelSize, weight, letterSpacing);
}
inline QFont serifFont(double pixelSize, int weight = 400, double letterSpacing = 0)
{
    return font(serifFamilies(), pixelSize, weight, letterSpacing);
}
// Semi-bold, as every monospaced caption is.
inline QFont monoFont(double pixelSize, double letterSpacing = 0)
{
    return font(monoFamilies(), pixelSize, 600, letterSpacing);
}

} // namespace appfonts
