// TaskDao on app_settings: the synchronised rows as their readers see them, the saves, the start-up
// seeds (idempotent, on a real file opened twice) and the read-modify-write of one row.

#include "core/db/task_dao.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/departments.h"
#include "core/logic/documents/doc_templates.h"
#include "core/logic/tasks/notify_templates.h"
#include "core/logic/profile/user_profile_kv.h"

#include "core/db/collected.h"
#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include "core/utils/json_util.h"
#include "core/logic/settings/settings_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using sql::Connection;
using testsupport::await;

namespace {

const QStringList kBuiltins {QStringLiteral("任务"), QStringLiteral("会议"), QStringLiteral("公文"),
    QStringLiteral("外出"), QStringLiteral("用章"), QStringLiteral("物资"), QStringLiteral("日程")};

// Sorted by key, so two snapshots with the same rows compare equal whatever order the table would
// return them in.
QList<AppSetting> allRows(AppDatabase &db)
{
    return await(db.run([](Connection &c) { return appSettingsTable.select(c, QStringLiteral("ORDER BY \"key\"")); }));
}

// A start-up of the store: a new database object over the same file, seeded as start-up seeds it.
void startUp(std::function<void(AppDatabase &)> before = {})
{
    AppDatabase db(openAppDatabaseConnection());
    // Runs on the open database ahead of the seeding, so a test can bring the store into a given
    // state first.
    if (before)
        before(db);
    await(settingsrows::ensureSettingsBootstrap(db.taskDao()));
}

} // namespace

TEST(TaskDaoSettings, AFreshDatabaseShowsTheBuiltinsAndStartUpStoresThemMigrated)
{
    AppDatabase db(openAppDatabaseConnection());
    TaskDao &dao = db.taskDao();
    // Both watchers start while the table is empty and already deliver the built-ins. Those come
    // from the way a missing row is read, and the check for no rows below shows that neither
    // reading nor watching stores anything.
    Collected<QStringList> categories(settingsrows::watchAllCategories(dao));
    Collected<QList<DocTemplate>> templates(settingsrows::watchDocTemplates(dao));
    ASSERT_TRUE(categories.waitFor([](const QStringList &l) { return l == kBuiltins; }));
    ASSERT_TRUE(templates.waitFor([](const QList<DocTemplate> &l) { return l == builtinDocTemplates(); }));
    EXPECT_TRUE(allRows(db).isEmpty());

    await(settingsrows::ensureSettingsBootstrap(dao));
    const std::optional<QString> stored = await(dao.getSetting(QStringLiteral("sync_kv_work_categories")));
    ASSERT_TRUE(stored);
    // The row has to be in the current form at once. In an older form, removing a built-in later
    // would be undone by the merge on reading.
    EXPECT_TRUE(isCategoriesRowMigrated(*stored));
    EXPECT_EQ(decodeCustomCategories(*stored), kBuiltins);
    EXPECT_EQ(
        decodeDocTemplates(*await(dao.getSetting(QStringLiteral("sync_kv_doc_templates")))), builtinDocTemplates());
    // Seeding turns a missing row into a stored one, yet the latest list the watcher saw is the
    // same as before, so the change isn't visible to readers.
    EXPECT_EQ(categories.values.back(), kBuiltins);
}

TEST(TaskDaoSettings, StartingTwiceLeavesTheSameRows)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<QString, QString>> before; // rows an earlier release left
    };
    // The starting states are no rows at all, rows in older or emptied form, and texts that can't
    // be parsed. category_rules is a further row in the table, and it takes part in the comparison
    // of the two start-ups as well.
    const Case cases[] = {
        {"fresh file", {}},
        {"older categories, emptied templates",
            {{QStringLiteral("sync_kv_work_categories"), QStringLiteral(R"(["科研","会议"])")},
                {QStringLiteral("sync_kv_doc_templates"), encodeDocTemplates({})},
                {QStringLiteral("category_rules"), QStringLiteral(R"({"v":1,"rules":[]})")}}},
        {"unreadable texts",
            {{QStringLiteral("sync_kv_work_categories"), QStringLiteral("oops")},
                {QStringLiteral("sync_kv_doc_templates"), QStringLiteral("oops")}}},
    };
    for (const Case &c : cases) {
        // Names the case in every failure below, including those reported from inside a helper.
        SCOPED_TRACE(c.what);
        {
            // The inner block ends this database object before start-up opens the file anew. The
            // cases share one file, so it is cleared first; otherwise the rows of one case would
            // leak into the next.
            AppDatabase db(openAppDatabaseConnection());
            await(db.deleteAllLocalData());
            for (const auto &[key, value] : c.before)
                await(db.taskDao().putSetting(key, value));
        }
        startUp();
        // Stays open across the second start-up and then reads the table again, so it would see a
        // row that the other database object added or changed.
        AppDatabase first(openAppDatabaseConnection());
        const QList<AppSetting> afterFirst = allRows(first);
        startUp();
        EXPECT_EQ(allRows(first), afterFirst);
        EXPECT_TRUE(
            isCategoriesRowMigrated(*await(first.taskDao().getSetting(QStringLiteral("sync_kv_work_categories")))));
    }
}

TEST(TaskDaoSettings, AnOlderCategoriesRowReadsMergedAndIsRewrittenAtStartUp)
{
    AppDatabase db(openAppDatabaseConnection());
    TaskDao &dao = db.taskDao();
    // The older form lists only the added names. 会议 is a built-in already, so the merged list is
    // the seven built-ins plus 科研, eight names in all.
    await(dao.putSetting(QStringLiteral("sync_kv_work_categories"), QStringLiteral(R"(["科研","会议"])")));
    Collected<QStringList> categories(settingsrows::watchAllCategories(dao));
    const QStringList merged = kBuiltins + QStringList {QStringLiteral("科研")};
    // Waited for before the bootstrap, which proves that the merge happens on reading and not only
    // through the rewritten row.
    ASSERT_TRUE(categories.waitFor([&](const QStringList &l) { return l == merged; }));

    await(settingsrows::ensureCategoriesBootstrap(dao));
    // Start-up stores just what readers were shown before, so the text changes its form while the
    // list stays the same.
    EXPECT_EQ(*await(dao.getSetting(QStringLiteral("sync_kv_work_categories"))), encodeCustomCategories(merged));
    EXPECT_EQ(categories.values.back(), merged);

    // From now on the list reads exactly as saved: removed built-ins stay removed.
    const QStringList withoutSchedule = kBuiltins.mid(0, 6);
    await(settingsrows::saveCustomCategories(dao, withoutSchedule));
    EXPECT_TRUE(categories.waitFor([&](const QStringList &l) { return l == withoutSchedule; }));
    // A further start-up must not take the missing 日程 for a sign of an older row. The version in
    // the text decides, not the names in it.
    await(settingsrows::ensureSettingsBootstrap(dao));
    EXPECT_EQ(categories.values.back(), withoutSchedule);
    EXPECT_EQ(
        *await(dao.getSetting(QStringLiteral("sync_kv_work_categories"))), encodeCustomCategories(withoutSchedule));
}

TEST(TaskDaoSettings, EmptiedTemplatesStayEmptyUntilAllLocalDataIsGone)
{
    // The callback already seeds once, so this start-up seeds the same database twice before the
    // templates are emptied.
    startUp([](AppDatabase &db) { await(settingsrows::ensureSettingsBootstrap(db.taskDao())); });
    {
        AppDatabase db(openAppDatabaseConnection());
        await(settingsrows::saveDocTemplates(db.taskDao(), {}));
    }
    // Finds a row with an empty list and leaves it, since only a missing row is seeded.
    startUp();
    AppDatabase db(openAppDatabaseConnection());
    Collected<QList<DocTemplate>> templates(settingsrows::watchDocTemplates(db.taskDao()));
    ASSERT_TRUE(templates.waitFor([](const QList<DocTemplate> &l) { return l.isEmpty(); }));

    // This removes the row itself, which is not the same as saving an empty list. The watcher goes
    // back to the built-ins before any start-up has stored them again.
    await(db.deleteAllLocalData());
    ASSERT_TRUE(templates.waitFor([](const QList<DocTemplate> &l) { return l == builtinDocTemplates(); }))
        << "a missing row reads as the built-ins";
    // Seeds through another database object on the same file; the one opened above then reads the
    // stored row.
    startUp();
    EXPECT_EQ(decodeDocTemplates(*await(db.taskDao().getSetting(QStringLiteral("sync_kv_doc_templates")))),
        builtinDocTemplates());
}

TEST(TaskDaoSettings, SavesWriteOneRowThatWatchersSee)
{
    AppDatabase db(openAppDatabaseConnection());
    TaskDao &dao = db.taskDao();
    Collected<QStringList> departments(settingsrows::watchDepartments(dao));
    Collected<QList<NotifyTemplate>> notify(settingsrows::watchNotifyTemplates(dao));
    // The first values are awaited before anything is saved, so the lists that arrive later can
    // only come from the saves.
    ASSERT_TRUE(departments.waitFor([](const QStringList &l) { return l.isEmpty(); }));
    ASSERT_TRUE(notify.waitFor([](const QList<NotifyTemplate> &l) { return l.isEmpty(); }));

    // The second save replaces the whole list under the same key. One row remains, and it keeps
    // the order that was given, not a sorted one.
    await(settingsrows::saveDepartments(dao, {QStringLiteral("办公室")}));
    await(settingsrows::saveDepartments(dao, {QStringLiteral("财务科"), QStringLiteral("办公室")}));
    EXPECT_TRUE(departments.waitFor([](const QStringList &l) {
        return l == QStringList {QStringLiteral("财务科"), QStringLiteral("办公室")};
    }));
    // The whole table is compared: besides the departments there is no other row, so watching the
    // notify templates has not written one.
    EXPECT_EQ(allRows(db),
        (QList<AppSetting> {
            {QStringLiteral("sync_kv_departments"), QStringLiteral(R"({"v":1,"items":["财务科","办公室"]})")}}));

    const QList<NotifyTemplate> list {
        {QStringLiteral("nt1"), QStringLiteral("各局"), {{QStringLiteral("甲局"), QStringLiteral("张三")}}}};
    await(settingsrows::saveNotifyTemplates(dao, list));
    EXPECT_TRUE(notify.waitFor([&](const QList<NotifyTemplate> &l) { return l == list; }));
    EXPECT_EQ(*await(dao.getSetting(QStringLiteral("sync_kv_notify_party_templates"))), encodeNotifyTemplates(list));
}

TEST(TaskDaoSettings, TheProfileRowReadsAsNothingUnlessItIsAProfile)
{
    AppDatabase db(openAppDatabaseConnection());
    TaskDao &dao = db.taskDao();
    EXPECT_FALSE(await(settingsrows::getUserProfileKv(dao)));
    Collected<std::optional<UserProfileKv>> watched(settingsrows::watchUserProfileKv(dao));
    ASSERT_TRUE(watched.waitFor([](const auto &p) { return !p.has_value(); }));

    // An array, a profile with updatedAt as a text, and a text that isn't JSON. The name in the
    // second one is fine, so it is the type of updatedAt that rules it out. Each reads as no
    // profile and not as an error.
    for (const QString &bad :
        {QStringLiteral("[1]"), QStringLiteral(R"({"name":"张三","updatedAt":"17"})"), QStringLiteral("not json")}) {
        await(dao.putSetting(QStringLiteral("sync_kv_user_profile"), bad));
        EXPECT_FALSE(await(settingsrows::getUserProfileKv(dao))) << bad.toStdString();
    }

    UserProfileKv p;
    p.name = QStringLiteral("张三");
    p.org = QStringLiteral("某局");
    // Larger than 32 bits can hold, so the round trip also shows that the number isn't cut short.
    p.updatedAt = 1773021600000;
    await(settingsrows::saveUserProfileKv(dao, p));
    const auto back = await(settingsrows::getUserProfileKv(dao));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("张三"));
    EXPECT_EQ(back->updatedAt, 1773021600000);
    EXPECT_EQ(*await(dao.getSetting(QStringLiteral("sync_kv_user_profile"))), p.encode());
    // The first value the watcher got was none, so the condition tests for a profile before it
    // looks at org.
    EXPECT_TRUE(watched.waitFor([](const auto &v) { return v && v->org == QStringLiteral("某局"); }));
}

TEST(TaskDaoSettings, ChangesOfOneRowStartedTogetherAreNeitherInterleavedNorLost)
{
    AppDatabase db(openAppDatabaseConnection());
    TaskDao &dao = db.taskDao();
    const QString key = QStringLiteral("sync_kv_reminder_snooze");
    // Makes a change that appends one item to the row's JSON array. The inner function holds its
    // own copy of item, because it is called after this outer call has returned.
    auto appending = [](QString item) {
        return [item](const std::optional<QString> &text) -> std::optional<QString> {
            Json list = Json::array();
            // The starting point for a missing row, and also for a text that can't be parsed or
            // isn't an array.
            if (text) {
                if (auto parsed = jsonutil::parse(*text); parsed && parsed->is_array())
                    list = *parsed;
            }
            list.push_back(jsonutil::toStd(item));
            return jsonutil::dump(list);
        };
    };
    // All three are sent before any is awaited, as three editors saving at once would.
    auto a = dao.updateSetting(key, appending(QStringLiteral("a")));
    auto b = dao.updateSetting(key, appending(QStringLiteral("b")));
    // Gives none whatever the row holds, which asks for no change; it doesn't delete the row.
    auto c = dao.updateSetting(key, [](const std::optional<QString> &) { return std::optional<QString>(); });
    // Each result is the text of the row once that change has run. The second one already contains
    // "a", so the changes ran one after the other in the order they were sent. Had both read the
    // row before either wrote, the second would be ["b"] and the first item lost.
    EXPECT_EQ(await(std::move(a)), QStringLiteral(R"(["a"])"));
    EXPECT_EQ(await(std::move(b)), QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(await(std::move(c)), QStringLiteral(R"(["a","b"])")) << "none leaves the row as it is";
    EXPECT_EQ(*await(dao.getSetting(key)), QStringLiteral(R"(["a","b"])"));

    // Removing is a separate call, and afterwards the row reads as absent, not as an empty text.
    await(dao.removeSetting(key));
    EXPECT_FALSE(await(dao.getSetting(key)));
}
