/*
 * Replaces the installed bundle with one from a zip archive and restarts the program. A channel
 * call reaches handle, which runs applyUpdate on a worker thread: it unpacks beside the bundle,
 * moves the old bundle aside, moves the new one in and leaves a detached shell waiting for this
 * process to end. Failures travel as exceptions back to handle, which answers with a channel error
 * worded by message. The exit must come last, because the shell starts the new program only once
 * this process is gone.
 */
#include "tolvane_updater.h"

#include "zip_unpacker.h"

#include "platform/async/clock.h"
#include "platform/channels/channel_errors.h"
#include "platform/channels/method_channel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any other failure of the host: the system's own words.
class HostFailure : public std::runtime_error
{
public:
    explicit HostFailure(const QString &description)
        : std::runtime_error(description.toStdString())
    {
    }
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits, without signalling it, until the process $1 is gone, then starts $2. The pid and the
// path arrive as positional arguments; no text of this script ever comes from outside.
#if defined(Q_OS_MACOS)
constexpr const char kRelaunchScript[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done\n"
                                         "exec /usr/bin/open \"$2\"\n";
#else
// Signal 0 only tests whether the pid still exists, here every 0.1 s. The exec turns the shell
// into the new program, so no shell stays behind as its parent.
constexpr const char kRelaunchScript[] = "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done\n"
                                         "exec \"$2\"\n";
#endif

// Moves a file or folder but refuses when the target name is taken, and puts the system's text in
// error on failure. The error pointer must not be null.
bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
#if defined(Q_OS_LINUX)
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes say that the kernel or the file system lacks the exclusive rename, so the
    // code falls through to the plain one. Other codes, such as EEXIST for a taken name, are
    // final.
    if (errno != EINVAL && errno != ENOSYS) {
        *error = systemError(errno);
        return false;
    }
#elif defined(Q_OS_MACOS)
    if (::renamex_np(a.constData(), b.constData(), RENAME_EXCL) == 0)
        return true;
    if (errno != ENOTSUP) {
        *error = systemError(errno);
        return false;
    }
#endif
    // A file system without an exclusive rename: look first, then rename.
    struct stat st
    {
    };
    // lstat does not follow links, so even a dangling link at the target counts as taken.
    if (::lstat(b.constData(), &st) == 0) {
        *error = systemError(EEXIST);
        return false;
    }
    if (::rename(a.constData(), b.constData()) != 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

// On macOS this climbs from the program's folder to the nearest folder ending in ".app": MacOS,
// Contents, then the bundle. Elsewhere, or when there is no such folder, the program's own folder
// counts as the bundle.
QString runningBundlePath()
{
    const QString dir = QCoreApplication::applicationDirPath();
#if defined(Q_OS_MACOS)
    // <bundle>.app/Contents/MacOS/<program>
    QDir d(dir);
    while (!d.isRoot()) {
        if (d.dirName().endsWith(QLatin1String(".app")))
            return d.absolutePath();
        if (!d.cdUp())
            break;
    }
#endif
    return QDir::cleanPath(dir);
}

// Makes a tree removable again (folders of the archive may have lost their write bit) and
// removes it; failures are ignored.
void removeTree(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // The mode is set before the listing, since a folder without read permission would list as
    // empty and its subfolders would stay locked. Links are skipped because chmod follows them and
    // would change folders outside the tree.
    std::function<void(const QString &)> openUp = [&](const QString &dir) {
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &e : entries)
            if (!e.isSymLink())
                openUp(e.absoluteFilePath());
    };
    openUp(path);
    QDir(path).removeRecursively();
}

// Ties the removal to a scope, so that the tree goes on a normal return and on an exception alike.
struct TreeRemover
{
    QString path;
    ~TreeRemover() { removeTree(path); }
};

// After the script text, sh takes the next argument as $0, so "tolvane-relaunch" is only a name,
// the pid becomes $1 and the program $2. With an empty launcherInBundle the bundle path itself is
// passed. Success means only that the shell has started; a later failure to start the program is
// not reported here.
void startRelauncher(const QString &target, const TolvaneUpdater::Environment &env)
{
    const QString program = env.launcherInBundle.isEmpty() ? target : target + QLatin1Char('/') + env.launcherInBundle;
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), QString::fromLatin1(kRelaunchScript),
        QStringLiteral("tolvane-relaunch"), QString::number(env.pid), program});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw UpdateError::relaunchFailed(process.errorString());
}

} // namespace

// The base class is initialised before the members, so description is still whole when its text is
// copied and is moved from only afterwards. With no description, what() still has a fixed text.
UpdateError::UpdateError(Case c, qint32 status, QString description)
    : std::runtime_error(description.isEmpty() ? std::string("update error") : description.toStdString())
    , _case(c)
    , _status(status)
    , _description(std::move(description))
{
}

UpdateError UpdateError::unzipFailed(qint32 status)
{
    return UpdateError(Case::unzipFailed, status, {});
}
UpdateError UpdateError::currentDirNotWritable(QString description)
{
    return UpdateError(Case::currentDirNotWritable, 0, std::move(description));
}
UpdateError UpdateError::moveInFailed(QString description)
{
    return UpdateError(Case::moveInFailed, 0, std::move(description));
}
UpdateError UpdateError::relaunchFailed(QString description)
{
    return UpdateError(Case::relaunchFailed, 0, std::move(description));
}
UpdateError UpdateError::noAppBundle()
{
    return UpdateError(Case::noAppBundle, 0, {});
}

namespace TolvaneUpdater {

Environment runningEnvironment()
{
    Environment env;
    env.runningBundle = &runningBundlePath;
#if !defined(Q_OS_MACOS)
    // Outside macOS the script executes a file, so it needs the program's name inside the bundle.
    // On macOS the name stays empty and the bundle itself is opened.
    env.launcherInBundle = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#endif
    env.pid = QCoreApplication::applicationPid();
    env.move = &renameNoReplace;
    env.exitProcess = [](int status) { QCoreApplication::exit(status); };
    return env;
}

// Translates the unpacker's error into the updater's own and keeps its status for the message.
// Exceptions of other types pass through unchanged.
void unzip(const QString &zipPath, const QString &to)
{
    try {
        unpackZipArchive(zipPath, to);
    } catch (const ZipUnpackError &e) {
        qWarning().noquote() << "[updater] unpacking failed:" << e.what();
        throw UpdateError::unzipFailed(e.status());
    }
}

// Works on the calling thread until the new bundle is in place, and returns its path. The running
// bundle is used when currentBundle is empty. Before the first move a failure leaves the
// installation untouched.
QString applyUpdate(
    const QString &zipPath, std::optional<QString> currentBundle, bool exitAfterRelaunch, const Environment &env)
{
    // Cleaning drops a trailing slash, without which fileName() below would be empty:
    // "/opt/Tolvane.app/" becomes "/opt/Tolvane.app".
    QString current = QDir::cleanPath(QFileInfo(currentBundle.value_or(env.runningBundle())).absoluteFilePath());
    const QFileInfo currentInfo(current);
    const QString parent = currentInfo.absolutePath();

    // Beside the bundle, so that every move below stays on one file system.
    const QString extract
        = parent + QStringLiteral("/tolvane-extract-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Creating the folder also tests, before any unpacking, that the parent is writable. Mode 0700
    // keeps other users out of it.
    if (::mkdir(QFile::encodeName(extract).constData(), 0700) != 0)
        throw UpdateError::currentDirNotWritable(systemError(errno));
    const TreeRemover cleanUp {extract};

    unzip(zipPath, extract);

    QDir dir(extract);
    if (!dir.exists())
        throw HostFailure(QStringLiteral("无法读取解压目录"));
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QString fresh;
    for (const QFileInfo &e : entries) {
        // Only the top level is searched, in name order, and the first real folder with the suffix
        // wins. A link is passed over, since moving it would install the link and not the bundle.
        if (e.isDir() && !e.isSymLink() && e.suffix() == QLatin1String("app")) {
            fresh = e.absoluteFilePath();
            break;
        }
    }
    if (fresh.isEmpty())
        throw UpdateError::noAppBundle();
    // Where the relaunch starts a program inside the bundle, a bundle without it would replace a
    // working installation with one that never starts again.
    if (!env.launcherInBundle.isEmpty()) {
        const QFileInfo program(fresh + QLatin1Char('/') + env.launcherInBundle);
        if (!program.isFile() || !program.isExecutable())
            throw UpdateError::noAppBundle();
    }

    // With "/opt/Tolvane.app" and a clock at 1700000000 s, target is "/opt/Tolvane.app" again and
    // kept is "/opt/Tolvane-old-1700000000.app".
    const QString target = parent + QLatin1Char('/') + currentInfo.fileName();
    const QString kept = parent + QLatin1Char('/') + currentInfo.completeBaseName() + QStringLiteral("-old-")
        + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".app");

    QString error;
    // The old bundle has to leave first, because renameNoReplace refuses a taken name.
    if (!env.move(current, kept, &error))
        throw UpdateError::currentDirNotWritable(error);
    // Until this move succeeds nothing stands at the target path, so a failure tries to put the
    // old bundle back. The fresh one is still in the extract folder then and is removed with it.
    if (!env.move(fresh, target, &error)) {
        QString ignored;
        if (!env.move(kept, current, &ignored))
            qWarning().noquote() << "[updater] could not move the old bundle back:" << ignored;
        throw UpdateError::moveInFailed(error);
    }
    qDebug().noquote() << "[updater] installed" << target << "- previous bundle kept at" << kept;

    // The shell waits for env.pid, so it can be started while this process still runs. If it
    // cannot start, the new bundle stays installed and the old one stays at kept.
    startRelauncher(target, env);

    if (exitAfterRelaunch) {
        QThread::msleep(150);
        auto exitProcess = env.exitProcess;
        // Queued to the application object's thread, as applyUpdate may be running on a worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [exitProcess] { exitProcess(0); }, Qt::QueuedConnection);
    }
    return target;
}

// Rethrows the error to get its type back, so the pointer must not be null. UpdateError is caught
// before std::exception, its base, which would otherwise take it; HostFailure ends in the general
// branch.
QString message(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UpdateError &e) {
        switch (e.kind()) {
        case UpdateError::Case::unzipFailed:
            return QStringLiteral("安装包解压失败（ditto 退出码 ") + QString::number(e.status())
                + QStringLiteral("，包可能已损坏）");
        case UpdateError::Case::currentDirNotWritable:
            return QStringLiteral("当前应用目录不可写（") + e.description()
                + QStringLiteral("），请改用浏览器下载手动替换");
        case UpdateError::Case::moveInFailed:
            return QStringLiteral("新版本写入失败（") + e.description() + QStringLiteral("），已回滚保持当前版本");
        case UpdateError::Case::relaunchFailed:
            return QStringLiteral("启动新版本失败（") + e.description() + QStringLiteral("）");
        case UpdateError::Case::noAppBundle:
            return QStringLiteral("安装包内未找到 .app");
        }
    } catch (const std::exception &e) {
        return QStringLiteral("更新失败：") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("更新失败：未知错误");
}

namespace {

// Carries the worker's result as a plain value: on success error is null, on failure installed is
// empty.
struct Outcome
{
    QString installed;
    std::exception_ptr error;
};

// The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<QVariant> handle(channels::MethodCall call, std::shared_ptr<Environment> env, std::shared_ptr<bool> busy)
{
    if (call.method == QLatin1String("getBundlePath"))
        co_return QVariant(env->runningBundle());
    if (call.method != QLatin1String("applyUpdate"))
        throw channels::MissingPluginException(QStringLiteral("veldo/updater"), call.method);

    // Arguments that are not a map count as an empty one, so they end in the same BAD_ARGS answer
    // as a missing path.
    const QVariantMap args = call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap();
    const QVariant zipArg = args.value(QStringLiteral("zipPath"));
    if (zipArg.typeId() != QMetaType::QString || zipArg.toString().isEmpty())
        throw channels::PlatformException(QStringLiteral("BAD_ARGS"), QStringLiteral("缺少 zipPath"));
    // Two installs over one bundle at once would tear it apart: the second is refused.
    if (*busy)
        throw channels::PlatformException(
            QStringLiteral("UPDATE_FAILED"), QStringLiteral("更新失败：已有更新正在安装"));
    *busy = true;

    const QString zipPath = zipArg.toString();
    const Environment environment = *env;
    // Catching everything in the worker keeps an update failure from being thrown at the await,
    // which would skip the reset of busy and refuse every later update. The exit is left to this
    // coroutine, hence false.
    auto future = QtConcurrent::run([zipPath, environment]() -> Outcome {
        try {
            return Outcome {applyUpdate(zipPath, std::nullopt, false, environment), nullptr};
        } catch (...) {
            return Outcome {QString(), std::current_exception()};
        }
    });
    const Outcome outcome = co_await future;
    *busy = false;

    if (outcome.error) {
        const QString text = message(outcome.error);
        qWarning().noquote() << "[updater] applyUpdate failed:" << text;
        throw channels::PlatformException(QStringLiteral("UPDATE_FAILED"), text);
    }
    // The answer goes out first; the process ends a moment later, when the app has read it.
    auto exitProcess = env->exitProcess;
    // The callback shares ownership of its own subscription, which thus stays alive after the
    // coroutine has returned.
    auto exitTimer = std::make_shared<async::Subscription>();
    *exitTimer
        = async::Clock::current().schedule(env->exitDelayMs, nullptr, [exitProcess, exitTimer] { exitProcess(0); });
    co_return QVariant(outcome.installed);
}

} // namespace

void serve(channels::MethodChannel &channel, Environment environment)
{
    // Both objects are shared with each running call, so they last as long as the handler or a
    // call needs them, and the calls on this channel see one busy flag.
    auto env = std::make_shared<Environment>(std::move(environment));
    auto busy = std::make_shared<bool>(false);
    channel.setMethodCallHandler([env, busy](channels::MethodCall call) { return handle(std::move(call), env, busy); });
}

} // namespace TolvaneUpdater
