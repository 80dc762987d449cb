// The holders over the database's watched queries that are not tasks: the settings lists (categories,
// departments, templates, the profile), the cabinet tags, attachments and work-module records, and
// the demo rows an earlier release seeded. Each follows its query, which emits again after every
// write to its table; a failed query leaves its holder in the error state with its last value.
#pragma once

#include "core/db/task_dao.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/documents/doc_templates.h"
#include "core/logic/tasks/notify_templates.h"
#include "core/sync/seed_row_ids.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/user_profile_providers.h"

#include "platform/state/state.h"
#include "core/logic/settings/settings_rows.h"

#include <QSet>

inline const auto allCategoriesProvider = state::StreamProvider<QStringList>(
    [](state::Ref &ref) { return settingsrows::watchAllCategories(ref.watch(dbProvider)->taskDao()); });

// The categories to choose from: the stored list, or the seven built-ins until it has arrived.
inline const auto categoryOptionsProvider = state::Provider<QStringList>(
    [](state::Ref &ref) { return ref.watch(allCategoriesProvider).valueOr(builtinCategories()); });

inline const auto departmentsProvider = state::StreamProvider<QStringList>(
    [](state::Ref &ref) { return settingsrows::watchDepartments(ref.watch(dbProvider)->taskDao()); });

inline const auto docTemplatesProvider = state::StreamProvider<QList<DocTemplate>>(
    [](state::Ref &ref) { return settingsrows::watchDocTemplates(ref.watch(dbProvider)->taskDao()); });

inline const auto notifyTemplatesProvider = state::StreamProvider<QList<NotifyTemplate>>(
    [](state::Ref &ref) { return settingsrows::watchNotifyTemplates(ref.watch(dbProvider)->taskDao()); });

inline const auto cabinetTagsProvider = state::StreamProvider<QList<CabinetTag>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchCabinetTags(); });

inline const auto allAttachmentsProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAllAttachments(); });

inline const auto taskAttachmentsProvider = state::StreamProvider<QList<Attachment>>::family<qint64>(
    [](state::Ref &ref, qint64 taskId) { return ref.watch(dbProvider)->taskDao().watchTaskAttachments(taskId); });

inline const auto moduleItemsProvider = state::StreamProvider<QList<ModuleItem>>::family<WorkModule>(
    [](state::Ref &ref, WorkModule module) { return ref.watch(dbProvider)->taskDao().watchModuleDesc(module); });

inline const auto moduleItemByIdProvider = state::StreamProvider<std::optional<ModuleItem>>::family<qint64>(
    [](state::Ref &ref, qint64 id) { return ref.watch(dbProvider)->taskDao().watchModuleItemById(id); });

inline const auto moduleAttachmentsProvider = state::StreamProvider<QList<Attachment>>::family<qint64>(
    [](state::Ref &ref, qint64 itemId) { return ref.watch(dbProvider)->taskDao().watchModuleAttachments(itemId); });

// The ids of the tasks that at least one attachment row points to; empty until the rows arrive.
inline const auto taskAttachmentIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) {
    QSet<qint64> ids;
    for (const Attachment &a : ref.watch(allAttachmentsProvider).valueOr({})) {
        if (a.taskId)
            ids.insert(*a.taskId);
    }
    return ids;
});

// The marker row "seed_rows_v1": none without the row and for a text that does not read.
std::optional<SeedRowIds> seedRowIdsOfRow(const std::optional<QString> &text);

inline const auto demoSeedIdsProvider = state::StreamProvider<std::optional<SeedRowIds>>([](state::Ref &ref) {
    return ref.watch(dbProvider)->taskDao().watchSetting(QString::fromLatin1(seedRowsSettingKey)).map(seedRowIdsOfRow);
});

// Demo rows are marked only for a guest: a signed-in user's data is their own.
inline const auto guestDemoTaskIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) -> QSet<qint64> {
    const bool guest = ref.watch(authStateProvider).guest;
    const std::optional<SeedRowIds> seeds = ref.watch(demoSeedIdsProvider).valueOr(std::nullopt);
    return guest && seeds ? seeds->tasks : QSet<qint64>();
});

inline const auto guestDemoModuleIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) -> QSet<qint64> {
    const bool guest = ref.watch(authStateProvider).guest;
    const std::optional<SeedRowIds> seeds = ref.watch(demoSeedIdsProvider).valueOr(std::nullopt);
    return guest && seeds ? seeds->modules : QSet<qint64>();
});
