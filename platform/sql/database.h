// The database: one SQLite file behind one connection on a worker thread of its own.
//
// run() and transaction() send a callable to the worker and resume the awaiting coroutine on the
// thread that called them (the UI thread) with its result or its exception. Work runs in the order it
// was sent. The file is opened at the first statement; opening creates or upgrades the schema inside
// one transaction and records the version in PRAGMA user_version.
//
// watch() gives a stream that runs its query at once and again after every committed write to one of
// the tables it names. Writes are collected while a transaction runs and published after its commit;
// a rollback publishes nothing; a watcher whose query is still running when more commits arrive runs
// once more afterwards, not once per commit.
#pragma once

#include "platform/async/stream.h"
#include "platform/sql/connection.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

namespace sql {

struct Schema
{
    int version = 1;
    // Runs on a file without a schema (user_version 0).
    std::function<void(Connection &)> create;
    // Runs on a file stored at another version; from is the stored one.
    std::function<void(Connection &, int from, int to)> upgrade;
};

namespace detail {

struct JobBase
{
    std::coroutine_handle<> handle;
    std::exception_ptr error;
    virtual ~JobBase() = default;
};

template<class R> struct Job : JobBase
{
    std::optional<R> result;
};
template<> struct Job<void> : JobBase
{
};

struct Watcher
{
    QSet<QString> tables;
    // Runs on the worker (connection, or the error that kept it from opening) and returns what to
    // deliver on the UI thread.
    std::function<std::function<void()>(Connection *, std::exception_ptr)> work;
    bool running = false;
    bool dirty = false;
    bool cancelled = false;
};

} // namespace detail

class Database : public QObject
{
    Q_OBJECT
public:
    using PathResolver = std::function<QString()>;

    // path is asked for at the first statement, on this thread, so that making the object touches
    // no file.
    Database(PathResolver path, Schema schema, OpenOptions options = {}, QObject *parent = nullptr);
    ~Database() override;

    template<class F> using ResultOf = std::invoke_result_t<F &, Connection &>;

    // Runs f(connection) on the worker.
    template<class F> QCoro::Task<ResultOf<F>> run(F f) { return submit<F>(std::move(f), false); }
    // Runs f(connection) inside BEGIN IMMEDIATE … COMMIT; an exception rolls back and is rethrown.
    template<class F> QCoro::Task<ResultOf<F>> transaction(F f) { return submit<F>(std::move(f), true); }

    template<class F> async::Stream<ResultOf<F>> watch(QStringList tables, F query);

    // The set of tables each committed write touched, delivered on this thread.
    async::Stream<QSet<QString>> tableUpdates() const { return _updates.stream(); }

    // While a hold lives, the watchers of the tables committed writes touch do not run again: each
    // runs once when the last hold is let go, if its tables were written meanwhile. tableUpdates is
    // told at each commit all the same. An operation that commits several times over the same rows
    // (a pull) so makes the screens' lists read once, after its last commit, not once per commit.
    std::shared_ptr<void> holdWatchers();

    // Waits for queued work and closes the file; the next statement opens it again.
    void close();

    QString path() const { return _path; }

private:
    template<class R> struct Awaiter
    {
        Database *db;
        std::shared_ptr<detail::Job<R>> job;
        std::function<void(Connection &)> work;
        bool transactional;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            job->handle = h;
            db->post(job, std::move(work), transactional);
        }
        R await_resume()
        {
            if (job->error)
                std::rethrow_exception(job->error);
            if constexpr (!std::is_void_v<R>)
                return std::move(*job->result);
        }
    };

    template<class F> QCoro::Task<ResultOf<F>> submit(F f, bool transactional)
    {
        using R = ResultOf<F>;
        auto job = std::make_shared<detail::Job<R>>();
        auto fn = std::make_shared<F>(std::move(f));
        std::function<void(Connection &)> work = [job, fn](Connection &c) {
            if constexpr (std::is_void_v<R>)
                (*fn)(c);
            else
                job->result.emplace((*fn)(c));
        };
        Awaiter<R> awaiter {this, job, std::move(work), transactional};
        if constexpr (std::is_void_v<R>)
            co_await awaiter;
        else
            co_return co_await awaiter;
    }

    void post(std::shared_ptr<detail::JobBase> job, std::function<void(Connection &)> work, bool transactional);
    void startWatcher(const std::shared_ptr<detail::Watcher> &w);
    void stopWatcher(const std::shared_ptr<detail::Watcher> &w);
    void trigger(const std::shared_ptr<detail::Watcher> &w);
    void publish(const QSet<QString> &tables);
    void triggerWatchersOf(const QSet<QString> &tables);
    void letGoOfHold();
    void resolvePath();
    // Worker side: the open connection, opening it first.
    Connection &connection();

    PathResolver _resolver;
    QString _path;
    bool _pathResolved = false;
    Schema _schema;
    OpenOptions _options;
    QThread *_thread = nullptr;
    QObject *_worker = nullptr; // lives on _thread
    std::unique_ptr<Connection> _conn; // touched on the worker only
    QList<std::shared_ptr<detail::Watcher>> _watchers;
    int _holds = 0;
    QSet<QString> _heldTables; // written while held
    async::StreamController<QSet<QString>> _updates {true};
};

template<class F> async::Stream<Database::ResultOf<F>> Database::watch(QStringList tables, F query)
{
    using R = ResultOf<F>;
    QPointer<Database> self = this;
    auto fn = std::make_shared<F>(std::move(query));
    const QSet<QString> tableSet(tables.begin(), tables.end());
    return async::Stream<R>([self, fn, tableSet](std::shared_ptr<async::Sink<R>> sink) -> async::Subscription {
        if (!self) {
            sink->close();
            return async::Subscription();
        }
        auto w = std::make_shared<detail::Watcher>();
        w->tables = tableSet;
        w->work = [fn, sink](Connection *c, std::exception_ptr error) -> std::function<void()> {
            if (!error) {
                try {
                    auto result = std::make_shared<R>((*fn)(*c));
                    return [sink, result] { sink->add(*result); };
                } catch (...) {
                    error = std::current_exception();
                }
            }
            return [sink, error] { sink->addError(error); };
        };
        self->startWatcher(w);
        std::weak_ptr<detail::Watcher> weak = w;
        return async::Subscription([self, weak] {
            if (auto w = weak.lock()) {
                w->cancelled = true;
                if (self)
                    self->stopWatcher(w);
            }
        });
    });
}

} // namespace sql
