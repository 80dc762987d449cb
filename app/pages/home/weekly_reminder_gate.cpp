/*
 * Wraps a child widget and may open a dialog of due tasks over it. The first show and each
 * activation of the application both lead to maybeFire, which runs its checks, stores the week,
 * reads the tasks and then waits for the dialog. _busy spans those waits, so a trigger that
 * arrives meanwhile does nothing. The gate can be destroyed during a wait, so the coroutine goes
 * through a QPointer to itself afterwards.
 */
#include "pages/home/weekly_reminder_gate.h"

#include "pages/route_names.h"
#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "core/logic/tasks/weekly_reminder.h"
#include "core/utils/run_env.h"
#include "pages/home/reminder_widgets.h"
#include "providers/core_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QGuiApplication>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {
const QString kTag = QStringLiteral("[weekly-reminder]");
}

WeeklyReminderGate::WeeklyReminderGate(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _child(child)
{
    setObjectName(QStringLiteral("weekly-reminder-gate"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (child)
        box->addWidget(child);
    // Without a GUI application object the cast gives null and only the first show triggers a
    // check. With one, using the gate as context ends the connection when the gate is destroyed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                async::spawn(maybeFire(), kTag);
        });
    }
}

void WeeklyReminderGate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event again after each hide, so the flag limits this trigger to the first
    // one.
    if (_firstShown)
        return;
    _firstShown = true;
    QPointer<WeeklyReminderGate> self(this);
    // Queued, so the check starts from the event loop after this show event has returned; the gate
    // may be gone by then, hence the guard.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                async::spawn(self->maybeFire(), kTag);
        },
        Qt::QueuedConnection);
}

bool WeeklyReminderGate::onScreen() const
{
    // maybeFire dereferences the container without a further test, so it relies on this check
    // coming first.
    return ui::Navigator::of(this) && state::findContainer(this);
}

QCoro::Task<> WeeklyReminderGate::maybeFire()
{
    QPointer<WeeklyReminderGate> self(this);
    if (_busy || !onScreen())
        co_return;
    // Before anything is read: a test run neither reads nor stores the week.
    if (runenv::runningInTestRunner())
        co_return;
    state::ProviderContainer *scope = state::findContainer(this);
    plugins::PreferencesStore *prefs = scope->read(prefsProvider);
    AppDatabase *db = scope->read(dbProvider);
    const QDateTime now = async::Clock::current().now();
    if (!shouldFireWeeklyReminder(now, prefs->getString(kLastWeekKey)))
        co_return;
    // Set before the first co_await: nothing suspends between the test of _busy and this line, so
    // two triggers cannot both get through.
    _busy = true;
    try {
        // The week counts as reminded from here on, whatever follows, so a week without due tasks
        // is marked too and a task added later that morning is not announced.
        auto storing = prefs->setString(kLastWeekKey, weekKeyOf(now));
        co_await storing;
        auto reading = db->taskDao().getActiveTasks();
        // Uses the time taken before the waits, so the stored week and the listed tasks refer to
        // the same moment.
        const QList<Task> due = weeklyDueTasks(co_await reading, now);
        if (!due.isEmpty() && self && self->onScreen()) {
            ui::DialogService *dialogs = ui::dialogServiceFor(self);
            // The dialog can stay open for long, so the navigator is tracked and tested again
            // before the push.
            QPointer<ui::Navigator> nav = ui::Navigator::of(self);
            if (dialogs) {
                ui::DialogOptions options;
                options.maxWidth = 380;
                options.modal.barrierDismissible = false;
                options.modal.objectName = QStringLiteral("weekly-reminder-dialog");
                auto showing = dialogs->showDialog(QStringLiteral("weekly-reminder-dialog"),
                    [due] { return buildWeeklyReminderDialog(due); }, options);
                const QVariant result = co_await showing;
                // Other results, including an empty QVariant, just end the check.
                if (result.toString() == QStringLiteral("all") && nav) {
                    auto opening = nav->pushNamed(routes::tasks);
                    // Spawned and not awaited, so _busy is released without waiting for the push
                    // to complete.
                    async::spawn(std::move(opening), kTag);
                }
            }
        }
    } catch (...) {
        // Without this reset, one failed store or read would block later checks for the lifetime
        // of the gate.
        if (self)
            self->_busy = false;
        throw;
    }
    if (self)
        self->_busy = false;
}
