#include "design_system/app_fonts.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <vector>

namespace appfonts {

namespace {

const QString kLastFallback = QStringLiteral("Noto Sans CJK SC");

QStringList withFallback(QStringList families)
{
    families.append(kLastFallback);
    return families;
}

double logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

// Qt takes a family list literally, so the generic names "serif" and "monospace" are replaced by the
// family the system gives for them.
QString genericFamily(const QString &generic, QFont::StyleHint hint)
{
    QFont probe(generic);
    probe.setStyleHint(hint);
    const QString family = QFontInfo(probe).family();
    return family.isEmpty() ? generic : family;
}

} // namespace

const QStringList &textFamilies()
{
    static const QStringList families = withFallback(
        {QStringLiteral("PingFang SC"), QStringLiteral("Hiragino Sans GB"), QStringLiteral("Microsoft YaHei")});
    return families;
}

const QStringList &serifFamilies()
{
    // "Noto Serif CJK SC" is the name Linux distributions give the same design as "Noto Serif SC".
    static const QStringList families = withFallback({QStringLiteral("Songti SC"), QStringLiteral("STSong"),
        QStringLiteral("SimSun"), QStringLiteral("Noto Serif SC"), QStringLiteral("Noto Serif CJK SC"),
        genericFamily(QStringLiteral("serif"), QFont::Serif)});
    return families;
}

const QStringList &monoFamilies()
{
    static const QStringList families = withFallback({QStringLiteral("SF Mono"), QStringLiteral("Menlo"),
        QStringLiteral("Monaco"), genericFamily(QStringLiteral("monospace"), QFont::Monospace)});
    return families;
}

QFont font(const QStringList &families, double pixelSize, int weight, double letterSpacing)
{
    // A font made anew looks its faces up again at its first measure or paint (the families here
    // are mostly absent, so each is searched for and its fallback taken), which every text of a
    // screen paid for in each paint. A copy of a font made before shares what it found. Per thread,
    // as Qt keeps its font caches.
    struct Key
    {
        double pixelSize;
        int weight;
        double letterSpacing;
        double dpi;
        QStringList families; // compared last: the numbers tell most fonts apart
        bool operator==(const Key &) const = default;
    };
    thread_local std::vector<std::pair<Key, QFont>> made;
    const Key key {pixelSize, weight, letterSpacing, logicalDpi(), families};
    for (const auto &[k, f] : made) {
        if (k == key)
            return f;
    }
    if (made.size() >= 256)
        made.clear();
    QFont f;
    f.setFamilies(families);
    // QFont keeps fractional sizes only in points; a logical pixel is 1/dpi inch.
    f.setPointSizeF(std::max(0.5, pixelSize) * 72.0 / logicalDpi());
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    made.emplace_back(key, f);
    return f;
}

} // namespace appfonts
