/*
 * Runs each keychain operation as a QtKeychain job inside a coroutine. Read, write and remove
 * share one path: JobHolder builds the job, JobAwaiter starts it and suspends until it finishes or
 * the time limit passes, and checkJob turns a bad result into an exception. Read and remove look
 * for a missing entry before checkJob, because for them it is a normal answer and not a failure.
 */
#include "platform/plugins/qt/keychain_secure_store.h"

#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace plugins {

namespace {

enum class Outcome { Finished, TimedOut };

// Starts the job and resumes the awaiting coroutine when it finishes or the time limit passes,
// whichever comes first.
class JobAwaiter
{
public:
    JobAwaiter(QKeychain::Job *job, qint64 timeoutMs)
        : _job(job)
        , _timeoutMs(timeoutMs)
    {
    }

    bool await_ready() const noexcept { return false; }
    // Both callbacks race for one flag, and the first to set it resumes the coroutine. The flag is
    // held by shared_ptr because resuming ends this awaiter's life: the loser may read the flag
    // but no member. For the same reason nothing may follow handle.resume().
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resumed = std::make_shared<bool>(false);
        _connection = QObject::connect(_job, &QKeychain::Job::finished, _job, [this, handle, resumed] {
            if (std::exchange(*resumed, true))
                return;
            _timer.cancel();
            QObject::disconnect(_connection);
            handle.resume();
        });
        _timer = async::Clock::current().schedule(_timeoutMs, _job, [this, handle, resumed] {
            if (std::exchange(*resumed, true))
                return;
            _outcome = Outcome::TimedOut;
            QObject::disconnect(_connection);
            handle.resume();
        });
        // Started last, so that the finish handler and the timer it cancels are both in place
        // before the job can report.
        _job->start();
    }
    Outcome await_resume() const noexcept { return _outcome; }

private:
    QKeychain::Job *_job;
    qint64 _timeoutMs;
    Outcome _outcome = Outcome::Finished;
    QMetaObject::Connection _connection;
    async::Subscription _timer;
};

// Owns a job for one call; the job is deleted from the event loop, never inside its own signal.
template<typename J> struct JobHolder
{
    explicit JobHolder(const QString &service, const QString &key)
        : job(new J(service))
    {
        job->setAutoDelete(false);
        // Never the plain-text fallback: a secret is kept by the system or not at all.
        job->setInsecureFallback(false);
        job->setKey(key);
    }
    ~JobHolder() { job->deleteLater(); }
    JobHolder(const JobHolder &) = delete;
    JobHolder &operator=(const JobHolder &) = delete;
    J *job;
};

// Separates a keychain that cannot be used from one that refused a single operation: AccessDenied
// gives true, CouldNotDeleteEntry falls to default and gives false.
bool meansUnavailable(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::OtherError:
        return true;
    default:
        return false;
    }
}

// Turns a finished job's error into the store's failure; returns normally on success.
void checkJob(QKeychain::Job *job, Outcome outcome, const char *what)
{
    // Tested before job->error(), since a job that has not finished has no meaningful error yet.
    if (outcome == Outcome::TimedOut) {
        qWarning() << "[keychain]" << what << "timed out; treating the keychain as unavailable";
        throw SecureStoreUnavailable();
    }
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError)
        return;
    qWarning().noquote() << "[keychain]" << what << "failed:" << job->errorString();
    if (meansUnavailable(error))
        throw SecureStoreUnavailable();
    throw SecureStoreError(QStringLiteral("系统凭据存储操作失败"));
}

} // namespace

// The name is settled once, here: the given service, else the application's name at this moment,
// else a fixed name. Set the application's name before constructing the store, as a later change
// is not picked up.
KeychainSecureStore::KeychainSecureStore(QString service, qint64 timeoutMs)
    : _service(service.isEmpty() ? QCoreApplication::applicationName() : std::move(service))
    , _timeoutMs(timeoutMs)
{
    if (_service.isEmpty())
        _service = QStringLiteral("Tolvane");
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    // The holder lives in the coroutine frame, so the job outlasts the wait and is released on
    // return and on a throw alike.
    JobHolder<QKeychain::ReadPasswordJob> holder(_service, key);
    const Outcome outcome = co_await JobAwaiter(holder.job, _timeoutMs);
    if (outcome == Outcome::Finished && holder.job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    checkJob(holder.job, outcome, "read");
    co_return holder.job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    JobHolder<QKeychain::WritePasswordJob> holder(_service, key);
    holder.job->setTextData(value);
    const Outcome outcome = co_await JobAwaiter(holder.job, _timeoutMs);
    checkJob(holder.job, outcome, "write");
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    JobHolder<QKeychain::DeletePasswordJob> holder(_service, key);
    const Outcome outcome = co_await JobAwaiter(holder.job, _timeoutMs);
    if (outcome == Outcome::Finished && holder.job->error() == QKeychain::EntryNotFound)
        co_return;
    checkJob(holder.job, outcome, "remove");
}

} // namespace plugins
