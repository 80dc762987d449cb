// The default start-up maintenance on a real file: the synchronised rows are seeded and an older
// categories row is brought to its current form, and a second start-up changes nothing.

#include "boot/boot_app.h"

#include "core/db/task_dao.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/documents/doc_templates.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

TEST(BootMaintenance, SeedsTheSettingsRowsOnceAcrossStartUps)
{
    const BootSteps steps = defaultBootSteps(nullptr, nullptr, {});
    auto rows = [](AppDatabase &db) {
        return testsupport::await(
            db.run([](sql::Connection &c) { return appSettingsTable.select(c, QStringLiteral("ORDER BY \"key\"")); }));
    };
    {
        AppDatabase db(openAppDatabaseConnection());
        testsupport::await(
            db.taskDao().putSetting(QStringLiteral("sync_kv_work_categories"), QStringLiteral(R"(["科研"])")));
    }
    QList<AppSetting> afterFirst;
    {
        auto db = steps.createDatabase();
        testsupport::await(steps.maintain(*db));
        afterFirst = rows(*db);
    }
    ASSERT_EQ(afterFirst.size(), 2);
    EXPECT_EQ(afterFirst[0].key, QStringLiteral("sync_kv_doc_templates"));
    EXPECT_EQ(decodeDocTemplates(afterFirst[0].value), builtinDocTemplates());
    EXPECT_EQ(afterFirst[1].key, QStringLiteral("sync_kv_work_categories"));
    EXPECT_EQ(afterFirst[1].value, encodeCustomCategories(allCategoryOptions({QStringLiteral("科研")})));

    auto db = steps.createDatabase();
    testsupport::await(steps.maintain(*db));
    EXPECT_EQ(rows(*db), afterFirst);
}
