#include "platform/state/background_provider.h"

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace state::detail {

namespace {

// Their own few threads: derived lists must not wait behind the store's or the network's work on
// the global pool, nor take every core from them.
QThreadPool *backgroundPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

} // namespace

struct BackgroundRunner::Shared
{
    QMutex mutex;
    QObject *target = nullptr; // on the owner's thread; none once the owner went
};

BackgroundRunner::BackgroundRunner()
    : _shared(std::make_shared<Shared>())
{
    _shared->target = new QObject;
}

BackgroundRunner::~BackgroundRunner()
{
    QObject *target = nullptr;
    {
        QMutexLocker lock(&_shared->mutex);
        target = std::exchange(_shared->target, nullptr);
    }
    // Deleting the target drops a result already posted to it and not yet delivered.
    delete target;
}

void BackgroundRunner::run(std::function<void()> work, std::function<void()> done)
{
    std::shared_ptr<Shared> shared = _shared;
    backgroundPool()->start([shared, work = std::move(work), done = std::move(done)]() mutable {
        work();
        QMutexLocker lock(&shared->mutex);
        if (shared->target)
            QMetaObject::invokeMethod(shared->target, std::move(done), Qt::QueuedConnection);
    });
}

void releaseOnWorker(std::shared_ptr<void> value)
{
    backgroundPool()->start([value = std::move(value)]() mutable { value.reset(); });
}

} // namespace state::detail
