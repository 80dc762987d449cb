/*
 * Pins the exact spelling of the sync keys and how they are looked up, by deletion kind or by work
 * module. The module keys and a set of named constants are then checked for membership in the
 * server's key list.
 */
#include "core/models/sync_keys.h"

#include "core/local_time.h"
#include "core/models/task_enums.h"

#include <gtest/gtest.h>

TEST(SyncKeys, KeyOfEveryDeletionKind)
{
    struct Case
    {
        const char *kind;
        std::optional<QString> key;
    };
    // Kinds match exactly, so a capital or a leading space gives nullopt. Some keys do not
    // resemble their kind: trip maps to work_researches_data and supply to work_materials_data.
    const Case cases[] = {
        {"task", QStringLiteral("work_tasks_data")},
        {"attachment", QStringLiteral("attachments_data")},
        {"meeting", QStringLiteral("work_meetings_data")},
        {"document", QStringLiteral("work_documents_data")},
        {"trip", QStringLiteral("work_researches_data")},
        {"seal", QStringLiteral("work_seals_data")},
        {"supply", QStringLiteral("work_materials_data")},
        {"schedule", QStringLiteral("falde_schedule_entries_v1")},
        {"duty", std::nullopt},
        {"Task", std::nullopt},
        {" task", std::nullopt},
        {"folder", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(syncKeyOfKind(QString::fromLatin1(c.kind)), c.key) << c.kind;
}

TEST(SyncKeys, ModuleKeysAndServerKeys)
{
    EXPECT_EQ(moduleSyncKeys().size(), 6);
    EXPECT_EQ(moduleSyncKey(WorkModule::duty), std::nullopt);
    EXPECT_EQ(moduleSyncKey(WorkModule::trip), QStringLiteral("work_researches_data"));
    const QStringList &server = serverSyncKeys();
    // Adding or removing a server key means changing this count; of the order, only the first and
    // last places are fixed.
    EXPECT_EQ(server.size(), 23);
    EXPECT_EQ(server.first(), QStringLiteral("work_tasks_data"));
    EXPECT_EQ(server.last(), QStringLiteral("task_stages"));
    // A module key absent from the server list would fail here, which keeps the two lists in step.
    for (const auto &[module, key] : moduleSyncKeys())
        EXPECT_TRUE(server.contains(key)) << key.toStdString();
    for (const char *item :
        {synckeys::workCategories, synckeys::departments, synckeys::docTemplates, synckeys::notifyPartyTemplates,
            synckeys::userProfile, synckeys::taskStages, synckeys::attachments, synckeys::tasks, synckeys::deletedLog})
        EXPECT_TRUE(server.contains(QString::fromLatin1(item))) << item;
    EXPECT_FALSE(server.contains(QStringLiteral("task_fields")));
    EXPECT_EQ(synckeys::kvRowKey(QStringLiteral("doc_templates")), QStringLiteral("sync_kv_doc_templates"));
}
