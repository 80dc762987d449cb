/*
 * Turns an icon name into a character of the icon font and draws it as text. A name is sought in
 * the built-in table first, then in the package's Sass list, which is read on the first miss and
 * kept from then on. A code point of 0 means "no such icon" all the way through, so paint() leaves
 * the painter untouched for an unknown name.
 */
#include "design_system/material_icons.h"

#include "design_system/app_fonts.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace MaterialIcons {

namespace {

struct Known
{
    const char *name;
    char32_t codepoint;
};

// The icons the app draws. Keeping them here means the app does not depend on the package's
// code-point list at run time.
constexpr Known kKnown[] = {
    {"add", 0xe145},
    {"approval", 0xe982},
    {"archive", 0xe149},
    {"arrow_back", 0xe5c4},
    {"arrow_back_ios_new", 0xe2ea},
    {"bolt", 0xea0b},
    {"calendar_month", 0xebcc},
    {"category", 0xe574},
    {"chat_bubble", 0xe0ca},
    {"chat_bubble_outline", 0xe0cb},
    {"check", 0xe5ca},
    {"check_circle", 0xe86c},
    {"checklist", 0xe6b1},
    {"chevron_right", 0xe5cc},
    {"cleaning_services", 0xf0ff},
    {"close", 0xe5cd},
    {"delete", 0xe872},
    {"delete_sweep", 0xe16c},
    {"description", 0xe873},
    {"devices", 0xe1b1},
    {"directions_car", 0xe531},
    {"done", 0xe876},
    {"edit", 0xe3c9},
    {"error", 0xe000},
    {"event", 0xe878},
    {"info", 0xe88e},
    {"inventory_2", 0xe1a1},
    {"lock", 0xe897},
    {"lock_outline", 0xe899},
    {"new_releases", 0xe031},
    {"person", 0xe7fd},
    {"person_outline", 0xe7ff},
    {"search", 0xe8b6},
    {"shield", 0xe9e0},
    {"storage", 0xe1db},
    {"undo", 0xe166},
    {"visibility", 0xe8f4},
    {"visibility_off", 0xe8f5},
    {"warning", 0xe002},
};

// Opened only for a name that kKnown lacks. If it can't be opened, the map stays empty and such
// names count as unknown.
const QString kPackageList = QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");

// Lines of the form `"name": e145,` of the package's Sass map. Read by hand: the first unknown
// name is met while a screen is built, and a pattern match per line cost about ten times as much.
QHash<QString, char32_t> readPackageList()
{
    QHash<QString, char32_t> out;
    QFile file(kPackageList);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = file.readAll();
    const QByteArrayView text(all);
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf('\n', from);
        // A last line without a newline runs to the end of the text; from then becomes size + 1,
        // which ends the loop.
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(from, end - from).trimmed();
        from = end + 1;
        if (line.size() < 2 || line.front() != '"')
            continue;
        const qsizetype close = line.indexOf('"', 1);
        // Below 2 covers both a missing closing quote (-1) and an empty name (1).
        if (close < 2)
            continue;
        const QByteArrayView name = line.sliced(1, close - 1);
        const bool nameOk = std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
        QByteArrayView rest = line.sliced(close + 1).trimmed();
        if (!nameOk || !rest.startsWith(':'))
            continue;
        rest = rest.sliced(1).trimmed();
        if (rest.endsWith(','))
            rest = rest.chopped(1).trimmed();
        // For `"add": e145,` the rest is now `e145`, stored as 0xe145. Capital hex digits fail the
        // test, and at most five digits can't overflow toUInt.
        const bool hexOk = rest.size() >= 4 && rest.size() <= 5 && std::all_of(rest.begin(), rest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
        if (hexOk)
            out.insert(QString::fromLatin1(name), static_cast<char32_t>(rest.toUInt(nullptr, 16)));
    }
    return out;
}

} // namespace

// The table wins when a name is in both places.
char32_t codepoint(const QString &name)
{
    for (const Known &k : kKnown)
        if (name == QLatin1String(k.name))
            return k.codepoint;
    // Initialised once, even after a failed read, so a missing list is not tried again.
    static const QHash<QString, char32_t> package = readPackageList();
    const char32_t cp = package.value(name, 0);
    if (!cp)
        qDebug() << "[icons] unknown icon" << name;
    return cp;
}

QFont font(double size)
{
    QFont f = appfonts::font({QStringLiteral("Material Icons")}, size, 400);
    // Without this Qt may take a glyph the icon font lacks from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paint(QPainter &painter, const QString &name, const QRectF &box, double size, const QColor &colour)
{
    const char32_t cp = codepoint(name);
    if (!cp)
        return;
    painter.save();
    painter.setFont(font(size));
    painter.setPen(colour);
    // fromUcs4 also copes with five-digit code points, which need two UTF-16 units.
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    painter.restore();
}

void warmUp()
{
    // The font's face and glyph cache belong to the thread that draws; the window draws on this one.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // "close" is in kKnown, so warming up doesn't read the package list.
    paint(painter, QStringLiteral("close"), QRectF(0, 0, 24, 24), 20, Qt::black);
}

} // namespace MaterialIcons
