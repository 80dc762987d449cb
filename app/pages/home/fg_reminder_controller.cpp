#include "pages/home/fg_reminder_controller.h"

#include "pages/app_navigator.h"
#include "pages/route_names.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/due_reminders.h"
#include "design_system/app_toast.h"
#include "pages/home/reminder_widgets.h"
#include "providers/core_providers.h"
#include "providers/desktop_providers.h"
#include "providers/task_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

const state::Provider<std::shared_ptr<FgReminderController>> fgReminderControllerProvider
    = state::Provider<std::shared_ptr<FgReminderController>>([](state::Ref &ref) -> std::shared_ptr<FgReminderController> {
          return std::make_shared<FgReminderController>(&ref.container());
      });

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {
const QString kTag = QStringLiteral("[due-reminder]");
}

FgReminderController::FgReminderController(state::ProviderContainer *scope)
    : _scope(scope)
    , _context(std::make_unique<QObject>())
{
}

FgReminderController::~FgReminderController()
{
    stop();
}

void FgReminderController::start()
{
    stop();
    _running = true;
    arm();
    async::spawn(check(), kTag);
}

void FgReminderController::stop()
{
    _running = false;
    _timer = {};
}

void FgReminderController::arm()
{
    _timer = async::Clock::current().schedule(kPeriodMs, _context.get(), [this] {
        if (!_running)
            return;
        arm();
        async::spawn(check(), kTag);
    });
}

QList<Task> FgReminderController::hitsOf(const std::optional<QDateTime> &start, const QDateTime &end,
    const ReminderSnoozeMap &snoozes, const QList<Task> &tasks)
{
    QList<Task> hits = dueReminderHits(start, end, snoozes, tasks);
    if (!start || snoozes.isEmpty())
        return hits;
    // A snooze that runs out inside this window brings its task back while it is still not done:
    // its deadline has left every window by then, so nothing else would ever remind of it again.
    const qint64 startMs = start->toMSecsSinceEpoch();
    const qint64 endMs = end.toMSecsSinceEpoch();
    for (const Task &t : tasks) {
        if (t.status == TaskStatus::done || t.deletedAt || !t.deadline.isValid()
            || t.deadline.toMSecsSinceEpoch() > endMs)
            continue;
        const std::optional<qint64> until = snoozes.value(QString::number(t.id));
        if (!until || *until <= startMs || *until > endMs)
            continue;
        if (std::none_of(hits.cbegin(), hits.cend(), [&](const Task &h) { return h.id == t.id; }))
            hits.append(t);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Task &a, const Task &b) { return a.deadline < b.deadline; });
    return hits;
}

QCoro::Task<> FgReminderController::check()
{
    ++_checksStarted;
    if (_busy)
        co_return;
    const QDateTime now = async::Clock::current().now();
    const QList<Task> tasks = _scope->read(tasksProvider).valueOr({});
    if (tasks.isEmpty()) {
        _previous = now;
        co_return;
    }
    AppDatabase *db = _scope->read(dbProvider);
    // A failed read ends the check here, before the window moves, so the next one covers it.
    auto reading = db->taskDao().getSetting(kSnoozeKey);
    const ReminderSnoozeMap snoozes = decodeReminderSnooze(co_await reading);
    // The window moves before the scan, not after it: a check begun meanwhile (the timer's and a
    // return to the foreground in one turn) looks on from here and shows nothing twice.
    const std::optional<QDateTime> from = std::exchange(_previous, now);
    // Every task is looked at, some milliseconds at a hundred thousand: on the thread pool, with
    // the list shared rather than copied, so a return to the window costs it no frame.
    auto scanning = QtConcurrent::run([from, now, snoozes, tasks] { return hitsOf(from, now, snoozes, tasks); });
    const QList<Task> hits = co_await scanning;
    if (hits.isEmpty())
        co_return;
    _busy = true;
    try {
        auto showing = showCard(hits, now);
        co_await showing;
    } catch (...) {
        _busy = false;
        throw;
    }
    _busy = false;
}

QCoro::Task<> FgReminderController::showCard(QList<Task> hits, QDateTime now)
{
    QWidget *context = kAppNavigatorKey.currentContext();
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    AppDatabase *db = _scope->read(dbProvider);
    QList<qint64> ids;
    for (const Task &t : hits)
        ids.append(t.id);
    const qint64 until = now.toMSecsSinceEpoch() + kSnoozeMs;
    auto onSnooze = [db, ids, until]() -> QCoro::Task<> {
        auto writing = snooze(&db->taskDao(), ids, until);
        co_await writing;
    };
    ui::DialogOptions options;
    options.maxWidth = 360;
    options.modal.barrierDismissible = false;
    options.modal.barrierColor = QColor(0, 0, 0, 60);
    options.modal.objectName = QStringLiteral("due-reminder-dialog");
    auto showing = dialogs->showDialog(
        QStringLiteral("due-reminder-dialog"), [hits, onSnooze] { return buildDueReminderCard(hits, onSnooze); },
        options);
    const QVariant result = co_await showing;
    if (result.toString() == QStringLiteral("open"))
        openTask(hits.first().id);
}

void FgReminderController::openTask(qint64 id)
{
    ui::Navigator *nav = kAppNavigatorKey.currentState();
    if (!nav)
        return;
    // The desktop shows a task in its workbench pane; the phone opens its detail page.
    if (nav->windowWidth() > 420) {
        nav->popUntil(routes::root);
        _scope->read(desktopSectionProvider.notifier()).set(DesktopSection::workbench);
        _scope->read(desktopSelectedTaskProvider.notifier()).set(id);
        return;
    }
    try {
        auto opening = nav->pushNamed(routes::taskDetail, QVariant::fromValue(id));
        async::spawn(std::move(opening), kTag);
    } catch (const std::exception &e) {
        qDebug() << kTag << "open failed" << e.what();
    }
}

QCoro::Task<> FgReminderController::snooze(TaskDao *dao, QList<qint64> ids, qint64 untilMs)
{
    // Read afresh inside the write, so a snooze set meanwhile elsewhere is kept. The row is not
    // pushed on its own: it travels when the engine pushes for another reason.
    auto writing = dao->updateSetting(kSnoozeKey, [ids, untilMs](const std::optional<QString> &old) {
        ReminderSnoozeMap map = decodeReminderSnooze(old);
        for (qint64 id : ids)
            map.set(QString::number(id), untilMs);
        return std::optional<QString>(encodeReminderSnooze(map));
    });
    co_await writing;
}
