/*
 * Moves the data of a former sandboxed installation in stages: into a staging folder beside the
 * new one, from there into the new one, and last the old folder is renamed aside.
 * migrateFromSandboxContainer() makes the cheap checks itself, then runs moveData on a worker
 * thread and prints the outcome. The database file in the new folder marks data already in place
 * and stops later runs.
 */
#include "core/update/sandbox_migration.h"

#include "platform/async/app_error.h"
#include "platform/async/clock.h"
#include "platform/paths/standard_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace sandboxmigration {

// Works from the top down, creating each folder before its contents. A failure undoes nothing, so
// what was copied up to then stays in target.
void _copyTree(const QString &source, const QString &target)
{
    if (!QDir().mkpath(target))
        throw AppError(QStringLiteral("无法创建目录 ") + target);
    QDir dir(source);
    // A missing source would otherwise list as empty and pass for a successful copy.
    if (!dir.exists())
        throw AppError(QStringLiteral("无法读取目录 ") + source);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        // This test has to come before isDir(), which follows links and would lead the recursion
        // out of the tree.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            _copyTree(entry.absoluteFilePath(), to);
        } else if (entry.isFile()) {
            // QFile::copy refuses to overwrite, so an existing file is removed first.
            if (QFileInfo::exists(to) && !QFile::remove(to))
                throw AppError(QStringLiteral("无法覆盖文件 ") + to);
            if (!QFile::copy(entry.absoluteFilePath(), to))
                throw AppError(QStringLiteral("无法复制文件 ") + entry.absoluteFilePath());
        }
    }
}

} // namespace sandboxmigration

// For the home "/Users/me" this gives
// "/Users/me/Library/Containers/com.tolvane.app/Data/Library/Application Support/com.tolvane.app".
QString sandboxedAppSupport(const QString &home)
{
    return QDir::cleanPath(home + QStringLiteral("/Library/Containers/") + kBundleIdentifier
        + QStringLiteral("/Data/Library/Application Support/") + kBundleIdentifier);
}

namespace {

// Steps 2 to 6 of the move; throws on the first failure. Returns the new folder, or nothing when
// there was nothing to move.
std::optional<QString> moveData(const QString &former, const QString &present, qint64 nowMs)
{
    const QFileInfo formerInfo(former);
    if (!formerInfo.exists() || !formerInfo.isDir() || formerInfo.isSymLink())
        return std::nullopt;
    // Once a database exists here, copying would overwrite current data with the old.
    if (QFileInfo::exists(present + QStringLiteral("/veldo.sqlite3")))
        return std::nullopt;
    // The suffix is appended to the name, so staging is a sibling and not a subfolder: "/a/b" at
    // 5000 ms becomes "/a/b-migrating-5000".
    const QString staging = present + QStringLiteral("-migrating-") + QString::number(nowMs);
    // Reading the former folder in full comes first: if that fails, nothing has been written into
    // present yet.
    sandboxmigration::_copyTree(former, staging);
    if (!QDir().mkpath(present))
        throw AppError(QStringLiteral("无法创建目录 ") + present);
    sandboxmigration::_copyTree(staging, present);
    if (!QDir(staging).removeRecursively())
        throw AppError(QStringLiteral("无法删除临时目录 ") + staging);
    // A failed rename leaves the former folder for a later start, which then stops at the
    // database already in place.
    QDir().rename(former, former + QStringLiteral(".migrated"));
    return present;
}

} // namespace

QCoro::Task<> migrateFromSandboxContainer()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        co_return;
    const QString former = sandboxedAppSupport(home);
    if (!QFileInfo(former).isDir())
        co_return;
    try {
        const QString present = QDir::cleanPath(paths::applicationSupportDirectory());
        const qint64 nowMs = async::Clock::current().nowMs();
        // The copy runs on a worker; its failure comes back as text, since an exception thrown
        // there would reach this side without its message.
        auto future = QtConcurrent::run([former, present, nowMs]() -> std::pair<std::optional<QString>, QString> {
            try {
                return {moveData(former, present, nowMs), QString()};
            } catch (const std::exception &e) {
                return {std::nullopt, QString::fromUtf8(e.what())};
            }
        });
        const std::pair<std::optional<QString>, QString> outcome = co_await future;
        // The text alone tells failure from success. When both halves are empty there was nothing
        // to move, and nothing is printed.
        if (!outcome.second.isEmpty())
            throw AppError(outcome.second);
        if (outcome.first)
            qDebug().noquote() << QStringLiteral("[selfupdate] 沙盒数据已迁移至 ") + *outcome.first;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[selfupdate] 沙盒数据迁移失败（不阻断启动）：")
                + QString::fromUtf8(e.what());
    }
}
