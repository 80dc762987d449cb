#include "external_input_router.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/channels/method_channel.h"
#include "platform/paths/standard_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

struct WrittenDrop
{
    QString folder;
    QStringList paths;
};

// Runs off the UI thread: the files one after another, each on its own.
WrittenDrop writeDropFolder(const QList<DroppedData> &files)
{
    WrittenDrop out;
    out.folder = paths::temporaryDirectory() + QLatin1Char('/') + ExternalInputRouter::kDropFolderPrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A folder that cannot be made makes every write below fail, which leaves the drop empty. The
    // temporary directory is shared with other users: the drop is readable by this user alone.
    QDir().mkpath(out.folder);
    QFile::setPermissions(out.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QSet<QString> taken;
    for (const DroppedData &file : files) {
        const QString name = QFileInfo(file.name).fileName();
        if (name.isEmpty())
            continue;
        // Two files of one drop may share a name: a later one goes into a numbered sub-folder of its
        // own, so that each keeps the name the user sees and none replaces another. Every path used,
        // file or sub-folder, is taken.
        QString dir = out.folder;
        for (int n = 2; taken.contains(dir + QLatin1Char('/') + name) || taken.contains(dir); ++n)
            dir = out.folder + QLatin1Char('/') + QString::number(n);
        if (dir != out.folder) {
            QDir().mkdir(dir);
            QFile::setPermissions(dir, ownerOnly);
            taken.insert(dir);
        }
        const QString path = dir + QLatin1Char('/') + name;
        taken.insert(path);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || f.write(file.bytes) != file.bytes.size()) {
            qDebug() << "[drop] a dropped file could not be written:" << f.errorString();
            continue;
        }
        out.paths.append(path);
    }
    return out;
}

void removeFolder(const QString &folder)
{
    // Only ever a folder this router made itself.
    if (!QFileInfo(folder).fileName().startsWith(ExternalInputRouter::kDropFolderPrefix))
        return;
    (void)QtConcurrent::run([folder] { QDir(folder).removeRecursively(); });
}

} // namespace

ExternalInputRouter::ExternalInputRouter(QObject *parent)
    : QObject(parent)
{
}

ExternalInputRouter &ExternalInputRouter::shared()
{
    // Lives as long as the application object, so its timers never outlive the event loop.
    static QPointer<ExternalInputRouter> instance;
    if (!instance)
        instance = new ExternalInputRouter(QCoreApplication::instance());
    return *instance;
}

void ExternalInputRouter::notifyHover(bool entered)
{
    if (_channel)
        _channel->post(QStringLiteral("onDropHover"), QVariantMap {{QStringLiteral("enter"), entered}});
}

void ExternalInputRouter::notifyDrop(const QStringList &paths)
{
    if (paths.isEmpty() || !_channel)
        return;
    _channel->post(QStringLiteral("onDrop"), QVariantMap {{QStringLiteral("paths"), paths}});
}

void ExternalInputRouter::receiveDataFiles(QList<DroppedData> files)
{
    if (files.isEmpty())
        return;
    QPointer<ExternalInputRouter> self(this);
    auto receive = [](QPointer<ExternalInputRouter> self, QList<DroppedData> files) -> QCoro::Task<> {
        QFuture<WrittenDrop> writing = QtConcurrent::run(writeDropFolder, files);
        WrittenDrop written = co_await writing;
        if (!self) {
            removeFolder(written.folder);
            co_return;
        }
        // By file name; equal names keep their order.
        std::stable_sort(written.paths.begin(), written.paths.end(),
            [](const QString &a, const QString &b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
        self->notifyDrop(written.paths);
        auto it = self->_removals.emplace(self->_removals.end());
        const QString folder = written.folder;
        *it = async::Clock::current().schedule(kDropFolderLifetimeMs, self, [self, it, folder] {
            removeFolder(folder);
            if (self)
                self->_removals.erase(it);
        });
        Q_EMIT self->dataFilesReceived(written.paths);
    };
    async::spawn(receive(self, std::move(files)), QStringLiteral("[drop]"));
}
