/*
 * Feeds the file cabinet from database streams and derives the folder tree, due groups, starred
 * list and visible files from them. The fm notifiers hold what the user has chosen;
 * fmVisibleFilesProvider and fmSelectedFileRowProvider watch them and recompute when a choice or a
 * stream changes. The free functions at the end hold the sorting and filtering rules and the two
 * moves, fmSelectFolder and fmLocateFile, that update several notifiers together.
 */
#include "providers/cabinet_providers.h"

#include "core/logic/cabinet/cabinet_file_filter.h"

#include <algorithm>

const state::StreamProvider<QList<Folder>> foldersProvider = state::StreamProvider<QList<Folder>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchFolders().map(foldersRootOnTop); });

// While the folder stream has no value yet, valueOr supplies an empty list, so watchers get an
// empty forest rather than a loading state.
const state::Provider<QList<FolderNode>> folderTreeProvider = state::Provider<QList<FolderNode>>(
    [](state::Ref &ref) { return buildFolderForest(ref.watch(foldersProvider).valueOr({})); });

const state::StreamProvider<QList<Attachment>> cabinetFilesProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchCabinetFiles(); });

const state::Family<state::StreamProvider<std::optional<Folder>>, QString> folderByIdProvider = state::StreamProvider<std::optional<Folder>>::family<QString>(
    [](state::Ref &ref, QString id) { return ref.watch(dbProvider)->cabinetDao().watchFolder(id); });

const state::Provider<std::optional<Folder>> cabinetRootFolderProvider = state::Provider<std::optional<Folder>>(
    [](state::Ref &ref) { return cabinetRootOf(ref.watch(foldersProvider).valueOr({})); });

const state::Family<state::StreamProvider<QList<Attachment>>, QString> folderFilesProvider = state::StreamProvider<QList<Attachment>>::family<QString>(
    [](state::Ref &ref, QString folderId) { return ref.watch(dbProvider)->cabinetDao().watchFolderFiles(folderId); });

// Also watches nowProvider, so files are regrouped when the time moves on, even if no file
// changed.
const state::Provider<CabinetDueGroups> dueCabinetFilesProvider = state::Provider<CabinetDueGroups>([](state::Ref &ref) {
    return buildCabinetDueGroups(ref.watch(cabinetFilesProvider).valueOr({}), ref.watch(nowProvider));
});

const state::StreamProvider<QList<Attachment>> starredCabinetFilesProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchCabinetFiles().map(starredInDisplayOrder); });

const state::NotifierProvider<FmSelectedFolderNotifier> fmSelectedFolderProvider = state::NotifierProvider<FmSelectedFolderNotifier>();

const state::NotifierProvider<FmExpandedFoldersNotifier> fmExpandedFoldersProvider = state::NotifierProvider<FmExpandedFoldersNotifier>();

const state::NotifierProvider<FmSelectedFileNotifier> fmSelectedFileProvider = state::NotifierProvider<FmSelectedFileNotifier>();

const state::NotifierProvider<FmSortModeNotifier> fmSortModeProvider = state::NotifierProvider<FmSortModeNotifier>();

const state::NotifierProvider<FmViewModeNotifier> fmViewModeProvider = state::NotifierProvider<FmViewModeNotifier>();

const state::NotifierProvider<FmSearchQueryNotifier> fmSearchQueryProvider = state::NotifierProvider<FmSearchQueryNotifier>();

const state::NotifierProvider<FmTagFilterNotifier> fmTagFilterProvider = state::NotifierProvider<FmTagFilterNotifier>();

const state::NotifierProvider<FmDetailTabNotifier> fmDetailTabProvider = state::NotifierProvider<FmDetailTabNotifier>();

// The folder id picks the member of the folderFilesProvider family, so selecting another folder
// switches this provider to that folder's stream.
const state::Provider<QList<Attachment>> fmVisibleFilesProvider = state::Provider<QList<Attachment>>([](state::Ref &ref) {
    const QString folderId = ref.watch(fmSelectedFolderProvider);
    const QList<Attachment> files = ref.watch(folderFilesProvider(folderId)).valueOr({});
    return fmVisibleFilesOf(
        files, ref.watch(fmSearchQueryProvider), ref.watch(fmTagFilterProvider), ref.watch(fmSortModeProvider));
});

// Looks the id up among all cabinet files, not the visible ones, so a search or tag filter that
// hides the selected file does not drop its row. An id no longer in the stream gives nullopt,
// although the selection itself is kept.
const state::Provider<std::optional<Attachment>> fmSelectedFileRowProvider = state::Provider<std::optional<Attachment>>(
    [](state::Ref &ref) -> std::optional<Attachment> {
        const std::optional<qint64> id = ref.watch(fmSelectedFileProvider);
        if (!id)
            return std::nullopt;
        for (const Attachment &a : ref.watch(cabinetFilesProvider).valueOr({})) {
            if (a.id == *id)
                return a;
        }
        return std::nullopt;
    });


std::optional<Folder> cabinetRootOf(const QList<Folder> &folders)
{
    for (const Folder &f : folders) {
        if (isCabinetRoot(f.id))
            return f;
    }
    return std::nullopt;
}

QList<Attachment> starredInDisplayOrder(QList<Attachment> files)
{
    // Stable, so files equal under the rule keep the stream's newest-first order.
    std::stable_sort(files.begin(), files.end(), [](const Attachment &a, const Attachment &b) {
        // Opened files come first, latest opening on top, then the never opened ones by creation.
        // With A opened at 10:00, B at 12:00 and C never, the order is B, A, C, however new C is.
        // The comparisons must stay strict, as the sort requires.
        if (a.lastOpenAt && b.lastOpenAt)
            return *a.lastOpenAt > *b.lastOpenAt;
        if (a.lastOpenAt.has_value() != b.lastOpenAt.has_value())
            return a.lastOpenAt.has_value();
        return a.createdAt > b.createdAt;
    });
    QList<Attachment> starred;
    for (const Attachment &f : files) {
        if (f.starFlag)
            starred.append(f);
    }
    return starred;
}

void FmExpandedFoldersNotifier::toggle(const QString &id)
{
    // Edits a copy and assigns it back once, so watchers see one change and not the steps between.
    QStringList next = state.get();
    if (next.contains(id))
        next.removeAll(id);
    else
        next.append(id);
    state = next;
}

// Only expands: folders already open stay open and are not listed twice, unlike toggle, which
// would close them.
void FmExpandedFoldersNotifier::addAll(const QList<QString> &ids)
{
    QStringList next = state.get();
    for (const QString &id : ids) {
        if (!next.contains(id))
            next.append(id);
    }
    state = next;
}

// Narrows by name, then by tag, and sorts what is left. An empty tag means no tag filter.
QList<Attachment> fmVisibleFilesOf(
    const QList<Attachment> &folderFiles, const QString &query, const QString &tag, FmSortMode mode)
{
    QList<Attachment> list = filterFilesByName(folderFiles, query);
    if (!tag.isEmpty()) {
        QList<Attachment> tagged;
        for (const Attachment &a : list) {
            if (parseAttachmentTags(a.tags).contains(tag))
                tagged.append(a);
        }
        list = tagged;
    }
    return sortCabinetFiles(list, mode);
}

// Clears the file selection, since the old file may belong to another folder, and opens the
// ancestors so that the folder can be seen in the tree. The folder itself is left as it was: for a
// chain of root, A, B with B selected, root and A are expanded and B is not touched.
void fmSelectFolder(state::ProviderContainer &scope, const QString &folderId, const QHash<QString, Folder> &folders)
{
    scope.read(fmSelectedFolderProvider.notifier()).set(folderId);
    scope.read(fmSelectedFileProvider.notifier()).set(std::nullopt);
    QList<QString> ancestors;
    for (const Folder &f : pathChainOf(folderId, folders)) {
        if (f.id != folderId)
            ancestors.append(f.id);
    }
    scope.read(fmExpandedFoldersProvider.notifier()).addAll(ancestors);
}

// A file without a folder, or whose folder is not in the given list, is located in the cabinet
// root.
void fmLocateFile(state::ProviderContainer &scope, const Attachment &file, const QList<Folder> &folders)
{
    const QHash<QString, Folder> byId = foldersById(folders);
    QString target = kCabinetRootId.toString();
    if (file.folderId && byId.contains(*file.folderId))
        target = *file.folderId;
    fmSelectFolder(scope, target, byId);
    // Must follow fmSelectFolder, which resets the file selection; set earlier, the id would be
    // lost.
    scope.read(fmSelectedFileProvider.notifier()).set(file.id);
}
