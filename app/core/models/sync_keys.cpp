/*
 * Holds the tables that tie work modules and deletion kinds to the keys their data travels under.
 * moduleSyncKeys is the one source for the modules: both moduleSyncKey and syncKeyOfKind search
 * it, so a module added there is found by both. The server list is separate and has to be extended
 * by hand along with it.
 */
#include "core/models/sync_keys.h"

#include "core/models/task_enums.h"

namespace synckeys {

QString kvRowKey(const QString &item)
{
    return QLatin1String(kvRowPrefix) + item;
}

} // namespace synckeys

const QList<std::pair<WorkModule, QString>> &moduleSyncKeys()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The keys do not follow the module names: trip uses work_researches_data and supply uses
    // work_materials_data.
    static const QList<std::pair<WorkModule, QString>> keys {
        {WorkModule::meeting, QStringLiteral("work_meetings_data")},
        {WorkModule::document, QStringLiteral("work_documents_data")},
        {WorkModule::trip, QStringLiteral("work_researches_data")},
        {WorkModule::seal, QStringLiteral("work_seals_data")},
        {WorkModule::supply, QStringLiteral("work_materials_data")},
        {WorkModule::schedule, QStringLiteral("falde_schedule_entries_v1")},
    };
    return keys;
}

// Six pairs are searched in turn; duty matches none of them and falls through to the empty result.
std::optional<QString> moduleSyncKey(WorkModule module)
{
    for (const auto &[m, key] : moduleSyncKeys()) {
        if (m == module)
            return key;
    }
    return std::nullopt;
}

const QStringList &serverSyncKeys()
{
    // Every key in moduleSyncKeys appears here too, as do the task, attachment and deletion log
    // keys.
    static const QStringList keys {
        QStringLiteral("work_tasks_data"),
        QStringLiteral("work_tasks_backup"),
        QStringLiteral("work_categories"),
        QStringLiteral("work_assigners"),
        QStringLiteral("work_partner_groups"),
        QStringLiteral("work_classification_rules"),
        QStringLiteral("work_required_fields"),
        QStringLiteral("falde_skills"),
        QStringLiteral("tpl_defs"),
        QStringLiteral("falde_schedule_entries_v1"),
        QStringLiteral("work_meetings_data"),
        QStringLiteral("work_documents_data"),
        QStringLiteral("work_researches_data"),
        QStringLiteral("work_seals_data"),
        QStringLiteral("work_materials_data"),
        QStringLiteral("reminder_snooze"),
        QStringLiteral("attachments_data"),
        QStringLiteral("notify_party_templates"),
        QStringLiteral("user_profile"),
        QStringLiteral("departments"),
        QStringLiteral("doc_templates"),
        QStringLiteral("deleted_log_v1"),
        QStringLiteral("task_stages"),
    };
    return keys;
}

std::optional<QString> syncKeyOfKind(const QString &kind)
{
    if (kind == QLatin1String("task"))
        return QString::fromLatin1(synckeys::tasks);
    if (kind == QLatin1String("attachment"))
        return QString::fromLatin1(synckeys::attachments);
    // Exact names only: a kind is written by this program, never typed by a user.
    for (const auto &[module, key] : moduleSyncKeys()) {
        // The kind is compared with the module's stored name, not its key: "trip" passes meeting
        // and document, matches the third pair and gives work_researches_data.
        if (kind == enumName(module))
            return key;
    }
    return std::nullopt;
}
