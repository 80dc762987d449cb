/*
 * Turns database queries into state holders, so that a changed row travels from the task DAO
 * through a stream holder to whatever watches it. Each stream holder starts from dbProvider, which
 * therefore has to be overridden before the first read. The plain holders derive from the streams
 * and put a fallback in place of a value that has not arrived, so their readers need not handle
 * loading. The demo id sets also depend on the login state.
 */
#include "providers/data_providers.h"

const state::StreamProvider<QStringList> allCategoriesProvider = state::StreamProvider<QStringList>(
    [](state::Ref &ref) { return settingsrows::watchAllCategories(ref.watch(dbProvider)->taskDao()); });

// Unwraps the stream's state into a plain list, so a chooser has entries to show from its first
// frame.
const state::Provider<QStringList> categoryOptionsProvider = state::Provider<QStringList>(
    [](state::Ref &ref) { return ref.watch(allCategoriesProvider).valueOr(builtinCategories()); });

const state::StreamProvider<QStringList> departmentsProvider = state::StreamProvider<QStringList>(
    [](state::Ref &ref) { return settingsrows::watchDepartments(ref.watch(dbProvider)->taskDao()); });

const state::StreamProvider<QList<DocTemplate>> docTemplatesProvider = state::StreamProvider<QList<DocTemplate>>(
    [](state::Ref &ref) { return settingsrows::watchDocTemplates(ref.watch(dbProvider)->taskDao()); });

const state::StreamProvider<QList<NotifyTemplate>> notifyTemplatesProvider = state::StreamProvider<QList<NotifyTemplate>>(
    [](state::Ref &ref) { return settingsrows::watchNotifyTemplates(ref.watch(dbProvider)->taskDao()); });

const state::StreamProvider<QList<CabinetTag>> cabinetTagsProvider = state::StreamProvider<QList<CabinetTag>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchCabinetTags(); });

const state::StreamProvider<QList<Attachment>> allAttachmentsProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->taskDao().watchAllAttachments(); });

// A family keeps a separate holder for each argument, here one watched query per task id.
const state::Family<state::StreamProvider<QList<Attachment>>, qint64> taskAttachmentsProvider = state::StreamProvider<QList<Attachment>>::family<qint64>(
    [](state::Ref &ref, qint64 taskId) { return ref.watch(dbProvider)->taskDao().watchTaskAttachments(taskId); });

const state::Family<state::StreamProvider<QList<ModuleItem>>, WorkModule> moduleItemsProvider = state::StreamProvider<QList<ModuleItem>>::family<WorkModule>(
    [](state::Ref &ref, WorkModule module) { return ref.watch(dbProvider)->taskDao().watchModuleDesc(module); });

// The value is itself optional, so a result that has arrived can still say that no record has this
// id.
const state::Family<state::StreamProvider<std::optional<ModuleItem>>, qint64> moduleItemByIdProvider = state::StreamProvider<std::optional<ModuleItem>>::family<qint64>(
    [](state::Ref &ref, qint64 id) { return ref.watch(dbProvider)->taskDao().watchModuleItemById(id); });

const state::Family<state::StreamProvider<QList<Attachment>>, qint64> moduleAttachmentsProvider = state::StreamProvider<QList<Attachment>>::family<qint64>(
    [](state::Ref &ref, qint64 itemId) { return ref.watch(dbProvider)->taskDao().watchModuleAttachments(itemId); });

// Derived from the holder of all attachments instead of a query of its own. The set folds
// duplicates: rows pointing to tasks 7, 7 and 9 give {7, 9}.
const state::Provider<QSet<qint64>> taskAttachmentIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) {
    QSet<qint64> ids;
    for (const Attachment &a : ref.watch(allAttachmentsProvider).valueOr({})) {
        // The task id is optional; a row without one belongs to no task and adds nothing.
        if (a.taskId)
            ids.insert(*a.taskId);
    }
    return ids;
});

// Each emission of the marker row is parsed anew, and text that does not parse becomes an empty
// value instead of an error in the stream.
const state::StreamProvider<std::optional<SeedRowIds>> demoSeedIdsProvider = state::StreamProvider<std::optional<SeedRowIds>>([](state::Ref &ref) {
    return ref.watch(dbProvider)->taskDao().watchSetting(QString::fromLatin1(seedRowsSettingKey)).map(seedRowIdsOfRow);
});

// Both sources are watched before the condition is evaluated, so a change of login or of the
// marker row recomputes the set.
const state::Provider<QSet<qint64>> guestDemoTaskIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) -> QSet<qint64> {
    const bool guest = ref.watch(authStateProvider).guest;
    const std::optional<SeedRowIds> seeds = ref.watch(demoSeedIdsProvider).valueOr(std::nullopt);
    // The marker is dereferenced only for a guest whose marker has been read; a guest without one
    // gets an empty set, as does a signed-in user.
    return guest && seeds ? seeds->tasks : QSet<qint64>();
});

// Follows the same rule as the task ids, but takes the module ids from the marker.
const state::Provider<QSet<qint64>> guestDemoModuleIdsProvider = state::Provider<QSet<qint64>>([](state::Ref &ref) -> QSet<qint64> {
    const bool guest = ref.watch(authStateProvider).guest;
    const std::optional<SeedRowIds> seeds = ref.watch(demoSeedIdsProvider).valueOr(std::nullopt);
    return guest && seeds ? seeds->modules : QSet<qint64>();
});


std::optional<SeedRowIds> seedRowIdsOfRow(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    try {
        return SeedRowIds::fromJson(*text);
    } catch (const std::exception &) {
        // Unreadable text counts the same as a missing row, so no record is then marked as demo
        // data.
        return std::nullopt;
    }
}
