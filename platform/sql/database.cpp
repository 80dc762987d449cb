/*
 * Each job makes a round trip: post() queues a lambda on the worker, which queues a second one
 * back to the Database's thread to publish written tables and resume the coroutine. Watcher
 * queries take the same route through trigger(), so one event queue orders jobs and queries alike.
 * connection() runs on the worker and opens the file lazily, while the path, the watcher list and
 * the hold count are handled on the Database's thread. publish() triggers watchers at once, or
 * keeps the table names until the last hold ends.
 */
#include "platform/sql/database.h"

#include "platform/sql/sql_error.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <sqlite3.h>

namespace sql {

Database::Database(PathResolver path, Schema schema, OpenOptions options, QObject *parent)
    : QObject(parent)
    , _resolver(std::move(path))
    , _schema(std::move(schema))
    , _options(options)
    , _thread(new QThread)
    , _worker(new QObject)
{
    _thread->setObjectName(QStringLiteral("sql-worker"));
    _worker->moveToThread(_thread);
    // Deferred deletes are still handled as the thread finishes, so the worker object dies on the
    // thread it lives on.
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start();
}

Database::~Database()
{
    // The order matters: close() blocks on the worker's event loop, so it must come before quit(),
    // and the thread may be deleted only once wait() has returned.
    close();
    _thread->quit();
    _thread->wait();
    delete _thread;
}

// The connection is destroyed on the worker, where it was used. Calling this from the worker
// itself would deadlock, as it would wait for its own event loop.
void Database::close()
{
    // Runs after everything queued before it; blocking is fine for a shutdown or a test reopening.
    QMetaObject::invokeMethod(_worker, [this] { _conn.reset(); }, Qt::BlockingQueuedConnection);
}

void Database::resolvePath()
{
    // A separate flag, not an empty check, so a resolver that returned an empty path is not asked
    // again.
    if (_pathResolved)
        return;
    _path = _resolver ? _resolver() : QString();
    _pathResolved = true;
}

Connection &Database::connection()
{
    if (_conn)
        return *_conn;
    if (_path.isEmpty())
        throw SqlError(QStringLiteral("no database path"), 0);
    const QString dir = QFileInfo(_path).absolutePath();
    if (!QDir().mkpath(dir))
        throw SqlError(QStringLiteral("cannot create the folder %1").arg(dir), SQLITE_CANTOPEN,
            QStringLiteral("无法创建数据文件夹：%1").arg(QDir::toNativeSeparators(dir)));
    auto conn = std::make_unique<Connection>(_path, _options);
    const int stored = conn->userVersion();
    // With schema version 3, a file at 0 gets create() and a file at 1 gets upgrade(conn, 1, 3); a
    // file already at 3 skips the transaction.
    if (stored != _schema.version) {
        // Creation and upgrade in one transaction: a step that fails leaves the file as it was,
        // so the next start tries again from the same version.
        conn->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if (stored == 0) {
                if (_schema.create)
                    _schema.create(*conn);
            } else if (_schema.upgrade) {
                _schema.upgrade(*conn, stored, _schema.version);
            }
            conn->setUserVersion(_schema.version);
            conn->executeScript(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                conn->executeScript(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            // _conn is still empty here and the local connection closes during unwinding, so the
            // next statement opens the file afresh.
            throw;
        }
    }
    // Drops the tables written by the schema steps, so the first job does not publish them as its
    // own.
    conn->takeWritten();
    _conn = std::move(conn);
    return *_conn;
}

void Database::post(std::shared_ptr<detail::JobBase> job, std::function<void(Connection &)> work, bool transactional)
{
    // Done before queueing, so the resolver runs on the calling thread and the worker finds _path
    // ready.
    resolvePath();
    QPointer<Database> self = this;
    QMetaObject::invokeMethod(
        _worker,
        [this, self, job, work = std::move(work), transactional] {
            QSet<QString> written;
            try {
                Connection &c = connection();
                if (transactional) {
                    c.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
                    try {
                        work(c);
                        c.executeScript(QStringLiteral("COMMIT"));
                    } catch (...) {
                        // SQLite may have rolled back by itself after some errors, and a ROLLBACK
                        // without a transaction would fail. A failing ROLLBACK is swallowed so
                        // that the job keeps its first error.
                        if (c.inTransaction()) {
                            try {
                                c.executeScript(QStringLiteral("ROLLBACK"));
                            } catch (...) {
                            }
                        }
                        c.takeWritten();
                        throw;
                    }
                } else {
                    work(c);
                }
                // Inside a transaction the caller opened by hand nothing is committed yet.
                if (!c.inTransaction())
                    written = c.takeWritten();
            } catch (...) {
                job->error = std::current_exception();
                // Work outside a transaction may have committed some statements before it failed,
                // and those tables still have to be published. _conn is null when opening failed.
                if (_conn && !_conn->inTransaction())
                    written = _conn->takeWritten();
            }
            QMetaObject::invokeMethod(
                self.data() ? static_cast<QObject *>(self.data()) : QCoreApplication::instance(),
                [self, job, written] {
                    // Published before the resume, so watchers are triggered before the awaiting
                    // coroutine goes on.
                    if (self && !written.isEmpty())
                        self->publish(written);
                    job->handle.resume();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Database::publish(const QSet<QString> &tables)
{
    _updates.add(tables);
    if (_holds > 0) {
        _heldTables.unite(tables);
        return;
    }
    triggerWatchersOf(tables);
}

std::shared_ptr<void> Database::holdWatchers()
{
    ++_holds;
    QPointer<Database> self = this;
    // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy releases
    // the hold. The QPointer lets a hold outlive the Database.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            self->letGoOfHold();
    });
}

void Database::letGoOfHold()
{
    // With two holds, the first release leaves 1 and returns; the second reaches 0 and triggers
    // the collected tables.
    if (--_holds > 0 || _heldTables.isEmpty())
        return;
    triggerWatchersOf(std::exchange(_heldTables, {}));
}

void Database::triggerWatchersOf(const QSet<QString> &tables)
{
    // Iterates over a copy, so a change to _watchers during the loop cannot disturb it.
    const auto watchers = _watchers;
    for (const auto &w : watchers) {
        if (!w->cancelled && w->tables.intersects(tables))
            trigger(w);
    }
}

void Database::startWatcher(const std::shared_ptr<detail::Watcher> &w)
{
    _watchers.append(w);
    trigger(w);
}

void Database::stopWatcher(const std::shared_ptr<detail::Watcher> &w)
{
    _watchers.removeAll(w);
}

void Database::trigger(const std::shared_ptr<detail::Watcher> &w)
{
    // Running spans queueing to delivery. Three commits in that time set dirty three times but
    // cause one more run.
    if (w->running) {
        w->dirty = true;
        return;
    }
    w->running = true;
    w->dirty = false;
    resolvePath();
    QPointer<Database> self = this;
    QMetaObject::invokeMethod(
        _worker,
        [this, self, w] {
            std::function<void()> deliver;
            if (w->cancelled) {
                deliver = [] {};
            } else {
                Connection *c = nullptr;
                std::exception_ptr error;
                try {
                    // An opening failure is handed to the watcher's work, so it reaches the stream
                    // as an error and does not escape into the worker's event loop.
                    c = &connection();
                } catch (...) {
                    error = std::current_exception();
                }
                deliver = w->work(c, error);
            }
            QMetaObject::invokeMethod(
                self.data() ? static_cast<QObject *>(self.data()) : QCoreApplication::instance(),
                [self, w, deliver] {
                    // Cleared before delivery, so that the trigger() below, or one made while
                    // delivering, queues a new run instead of only setting dirty.
                    w->running = false;
                    if (w->cancelled || !self)
                        return;
                    deliver();
                    if (w->dirty && !w->cancelled)
                        self->trigger(w);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace sql
