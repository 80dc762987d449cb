// The foreground due reminder: while a home shell is up, every 60 s and on every return to the
// foreground, the tasks whose deadline passed since the previous check (or whose "稍后提醒" ran
// out meanwhile) are shown in a "到期提醒" dialog on the root navigator.
#pragma once

#include "core/db/tasks.h"
#include "platform/state/state.h"
#include "platform/async/stream.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class TaskDao;

namespace state {
class ProviderContainer;
}

class FgReminderController final
{
public:
    static constexpr qint64 kPeriodMs = 60'000;
    static constexpr qint64 kSnoozeMs = 1'800'000;
    static inline const QString kSnoozeKey = QStringLiteral("sync_kv_reminder_snooze");

    explicit FgReminderController(state::ProviderContainer *scope);
    ~FgReminderController();

    // Cancels a running timer, starts the 60-s one and checks at once.
    void start();
    void stop();
    QCoro::Task<> check();

    // Checks started in this process, counted for the shell's tests of start and resume.
    static int checksStarted() { return _checksStarted; }
    bool running() const { return _running; }
    bool busy() const { return _busy; }
    std::optional<QDateTime> previousCheck() const { return _previous; }

    // The tasks of one window: due in (start, end] or with a snooze ending in it, not done, not
    // snoozed beyond end; earliest deadline first. Pure, for the checker and its tests.
    static QList<Task> hitsOf(const std::optional<QDateTime> &start, const QDateTime &end,
        const class ReminderSnoozeMap &snoozes, const QList<Task> &tasks);

    // Writes every id's snooze until untilMs into the row, keeping the others; no push is asked.
    static QCoro::Task<> snooze(TaskDao *dao, QList<qint64> ids, qint64 untilMs);

private:
    void arm();
    QCoro::Task<> showCard(QList<Task> hits, QDateTime now);
    void openTask(qint64 id);

    static inline int _checksStarted = 0;
    state::ProviderContainer *_scope;
    std::unique_ptr<QObject> _context;
    async::Subscription _timer;
    bool _running = false;
    std::optional<QDateTime> _previous;
    bool _busy = false;
};

// One controller for the whole run, built in the root scope: every home shell starts and stops it.
extern const state::Provider<std::shared_ptr<FgReminderController>> fgReminderControllerProvider;
