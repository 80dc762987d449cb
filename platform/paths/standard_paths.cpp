/*
 * Resolves each standard folder to a cleaned path, creating the folder on the way. Every lookup
 * reads g_root afresh: when it is set, the folder is a fixed name below it; when it is empty, Qt's
 * own location is used. Changing the root therefore affects later calls only, not paths already
 * handed out.
 */
#include "platform/paths/standard_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace paths {

namespace {
QString g_root;

QString ensure(const QString &path)
{
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

QString standardOr(QStandardPaths::StandardLocation location, const QString &subfolder)
{
    if (!g_root.isEmpty())
        return ensure(g_root + QLatin1Char('/') + subfolder);
    // The subfolder name counts only under an override root or when Qt knows no location; a
    // location Qt does give is used as it stands, without "support" or "config" appended.
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1Char('/') + subfolder;
    return ensure(base);
}
} // namespace

QString applicationSupportDirectory()
{
    return standardOr(QStandardPaths::AppDataLocation, QStringLiteral("support"));
}

QString applicationConfigDirectory()
{
    return standardOr(QStandardPaths::AppConfigLocation, QStringLiteral("config"));
}

QString documentsDirectory()
{
    if (!g_root.isEmpty())
        return ensure(g_root + QStringLiteral("/documents"));
    // Keep our folders together under the user's documents rather than scattering them there.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath();
    return ensure(docs + QLatin1Char('/') + QCoreApplication::applicationName());
}

QString temporaryDirectory()
{
    if (!g_root.isEmpty())
        return ensure(g_root + QStringLiteral("/tmp"));
    return ensure(QDir::tempPath());
}

void setOverrideRoot(const QString &root)
{
    g_root = root;
}

QString overrideRoot()
{
    return g_root;
}

} // namespace paths
