/*
 * Decides by name alone whether an outside file may come in; the size limit is applied by the
 * callers.
 */
#include "core/logic/attachments/external_file_filter.h"

#include "core/utils/text_util.h"

#include <QSet>

namespace {
const QSet<QString> &refusedExtensions()
{
    // Entries are lower case and without a dot, to match the lookup key below.
    static const QSet<QString> set {QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("bat"),
        QStringLiteral("cmd"), QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("ps1"),
        QStringLiteral("vbs"), QStringLiteral("sh"), QStringLiteral("command"), QStringLiteral("app"),
        QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("deb"), QStringLiteral("rpm"),
        QStringLiteral("appimage"), QStringLiteral("dll"), QStringLiteral("so"), QStringLiteral("dylib"),
        QStringLiteral("jar"), QStringLiteral("workflow"), QStringLiteral("terminal"), QStringLiteral("scpt")};
    return set;
}
} // namespace

bool externalFileAllowed(const QString &name)
{
    const QString n = textutil::trimmed(name);
    if (n.isEmpty() || n.startsWith(QLatin1Char('.')))
        return false;
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    // Just the last extension counts: "photo.jpg.EXE" is looked up as "exe" and refused, while
    // "photo.exe.jpg" passes. A name ending in a dot gives an empty key, which is not in the set.
    return !refusedExtensions().contains(n.mid(dot + 1).toLower());
}
