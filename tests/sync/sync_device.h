// One running copy of the application for the engine tests: its own database file, preferences and
// credential store, and a root scope with the sync engine bound to its account state, all against
// the shared loopback server. Time is the test's ManualClock; the network is real.
#pragma once

#include "core/db/task_dao.h"
#include "core/sync/sync_codecs.h"
#include "core/models/sync_keys.h"
#include "core/db/task_dao.h"
#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/plugins/testing/memory_secure_store.h"
#include "providers/sync_providers.h"
#include "sync_fixture.h"

#include <vector>

namespace synctest {

class Device
{
public:
    explicit Device(const QString &name)
        : db(openDb(name))
    {
        scope = std::make_unique<state::ProviderContainer>(std::vector<state::Override> {
            dbProvider.overrideWithValue(db.get()),
            prefsProvider.overrideWithValue(&prefs),
            secureStoreProvider.overrideWithValue(&secure),
        });
        testsupport::await(scope->read(tokenStoreProvider)->load());
        statusSub = scope->listen(syncStatusProvider, [this](const SyncStatus &s) { history.push_back(s); });
        scope->read(syncEngineProvider);
    }
    ~Device()
    {
        statusSub.cancel();
        scope.reset();
    }

    SyncEngine &engine() { return *scope->read(syncEngineProvider); }
    AuthController &auth() { return scope->read(authStateProvider.notifier()); }
    AuthState account() { return scope->read(authStateProvider); }
    SyncStatus status() { return scope->read(syncStatusProvider); }
    TaskDao &dao() { return db->taskDao(); }

    void signIn(const QString &username)
    {
        const std::optional<QString> refused = testsupport::await(auth().login(username, QStringLiteral("secret1")));
        ASSERT_EQ(refused, std::nullopt);
    }

    // ---- tasks, written the way the task screens write them (updated_at = the clock's now) ------

    qint64 addTask(const QString &name)
    {
        const QDateTime now = async::Clock::current().now();
        TasksCompanion c = TasksCompanion::insert(
            name, TaskSource::oral, now, now.addDays(3), TaskStatus::progress, TaskPriority::mid);
        c.createdAt = now;
        c.updatedAt = now;
        return testsupport::await(db->transaction([c](sql::Connection &conn) { return tasksTable.insert(conn, c); }));
    }
    void renameTask(qint64 id, const QString &name)
    {
        TasksCompanion c;
        c.name = name;
        c.updatedAt = async::Clock::current().now();
        testsupport::await(db->transaction(
            [c, id](sql::Connection &conn) { tasksTable.update(conn, c, QStringLiteral("id = ?"), {id}); }));
    }
    // For good, with the deletion record that synchronisation passes on.
    void deleteTaskForGood(qint64 id)
    {
        const QDateTime now = async::Clock::current().now();
        testsupport::await(db->transaction([id, now](sql::Connection &conn) {
            DeletedRecordsCompanion r = DeletedRecordsCompanion::insert(QStringLiteral("task"), id);
            r.deletedAt = now;
            deletedRecordsTable.insert(conn, r);
            tasksTable.remove(conn, QStringLiteral("id = ?"), {id});
        }));
    }
    QList<Task> tasks() { return testsupport::await(db->taskDao().getAllTasks()); }
    std::optional<Task> task(qint64 id)
    {
        for (const Task &t : tasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
    QList<DeletedRecord> outbox() { return testsupport::await(dao().pendingDeletes()); }

    // ---- pieces (members in this order: the scope goes first, the stores after it) -------------

    plugins::MemoryPreferencesStore prefs;
    plugins::MemorySecureStore secure;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<state::ProviderContainer> scope;
    std::vector<SyncStatus> history;
    async::Subscription statusSub;
};

} // namespace synctest
