// The file cabinet's state holders: the folder rows, their forest, the cabinet files (all of them,
// one folder's, the starred ones, the due groups), one folder by id and the root; then the desktop
// file manager's in-memory selection (folder, expanded folders, file, sort, view, search, tag, detail
// tab) with the visible files derived from it. Nothing here is stored: the selection starts at its
// defaults on every run and lives as long as the root state scope, so it survives leaving the
// cabinet section. Every write goes through CabinetDao, whose watched queries make these publish.
#pragma once

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "providers/core_providers.h"
#include "providers/task_providers.h"

#include "platform/state/state.h"

#include <QHash>
#include <QStringList>

#include <optional>

// ---- folders and cabinet files -------------------------------------------------------------------

// Every folder by sort order, creation time, id; a parent link stored on the root row is dropped.
inline const auto foldersProvider = state::StreamProvider<QList<Folder>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchFolders().map(foldersRootOnTop); });

// The folder forest; empty before the first folder list has arrived.
inline const auto folderTreeProvider = state::Provider<QList<FolderNode>>(
    [](state::Ref &ref) { return buildFolderForest(ref.watch(foldersProvider).valueOr({})); });

// Every cabinet file (no task, no module record), newest first.
inline const auto cabinetFilesProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchCabinetFiles(); });

// One folder, none while no row has the id.
inline const auto folderByIdProvider = state::StreamProvider<std::optional<Folder>>::family<QString>(
    [](state::Ref &ref, QString id) { return ref.watch(dbProvider)->cabinetDao().watchFolder(id); });

// The root folder row, none while it is missing or the folders have not arrived.
std::optional<Folder> cabinetRootOf(const QList<Folder> &folders);
inline const auto cabinetRootFolderProvider = state::Provider<std::optional<Folder>>(
    [](state::Ref &ref) { return cabinetRootOf(ref.watch(foldersProvider).valueOr({})); });

// The cabinet files of one folder, newest first; the root also lists the files without a folder
// and those whose folder row is gone.
inline const auto folderFilesProvider = state::StreamProvider<QList<Attachment>>::family<QString>(
    [](state::Ref &ref, QString folderId) { return ref.watch(dbProvider)->cabinetDao().watchFolderFiles(folderId); });

// Overdue and soon-due cabinet files; built from no files while the files are loading.
inline const auto dueCabinetFilesProvider = state::Provider<CabinetDueGroups>([](state::Ref &ref) {
    return buildCabinetDueGroups(ref.watch(cabinetFilesProvider).valueOr({}), ref.watch(nowProvider));
});

// The starred files: the latest opened first, opened before never opened, then the newest added.
QList<Attachment> starredInDisplayOrder(QList<Attachment> files);
inline const auto starredCabinetFilesProvider = state::StreamProvider<QList<Attachment>>(
    [](state::Ref &ref) { return ref.watch(dbProvider)->cabinetDao().watchCabinetFiles().map(starredInDisplayOrder); });

// ---- the desktop file manager's selection ---------------------------------------------------------

enum class FmDetailTab { info, indexed, summary, history };

template<> struct EnumInfo<FmDetailTab>
{
    static constexpr std::u16string_view typeName = u"FmDetailTab";
    static constexpr std::array<EnumEntry, 4> entries {{
        {u"info", u"信息"},
        {u"indexed", u"索引"},
        {u"summary", u"摘要"},
        {u"history", u"历史"},
    }};
};

// One value that callers assign; an equal value changes nothing.
template<typename S> class FmValueNotifier : public state::Notifier<S>
{
public:
    void set(S value) { this->state = std::move(value); }
};

class FmSelectedFolderNotifier : public FmValueNotifier<QString>
{
public:
    QString build() { return kCabinetRootId.toString(); }
};

// The ids of the expanded folders, each once, in the order they were opened.
class FmExpandedFoldersNotifier : public FmValueNotifier<QStringList>
{
public:
    QStringList build() { return {kCabinetRootId.toString()}; }
    // Opens a closed folder, closes an open one.
    void toggle(const QString &id);
    // Opens every one of ids that is closed; the set is stored again even when nothing was added.
    void addAll(const QList<QString> &ids);
};

class FmSelectedFileNotifier : public FmValueNotifier<std::optional<qint64>>
{
public:
    std::optional<qint64> build() { return std::nullopt; }
};

class FmSortModeNotifier : public FmValueNotifier<FmSortMode>
{
public:
    FmSortMode build() { return FmSortMode::name; }
};

class FmViewModeNotifier : public FmValueNotifier<FmViewMode>
{
public:
    FmViewMode build() { return FmViewMode::basic; }
};

// The search text exactly as typed; trimming is the filter's business.
class FmSearchQueryNotifier : public FmValueNotifier<QString>
{
public:
    QString build() { return {}; }
};

// "" means all files.
class FmTagFilterNotifier : public FmValueNotifier<QString>
{
public:
    QString build() { return {}; }
};

class FmDetailTabNotifier : public FmValueNotifier<FmDetailTab>
{
public:
    FmDetailTab build() { return FmDetailTab::info; }
};

inline const auto fmSelectedFolderProvider = state::NotifierProvider<FmSelectedFolderNotifier>();
inline const auto fmExpandedFoldersProvider = state::NotifierProvider<FmExpandedFoldersNotifier>();
inline const auto fmSelectedFileProvider = state::NotifierProvider<FmSelectedFileNotifier>();
inline const auto fmSortModeProvider = state::NotifierProvider<FmSortModeNotifier>();
inline const auto fmViewModeProvider = state::NotifierProvider<FmViewModeNotifier>();
inline const auto fmSearchQueryProvider = state::NotifierProvider<FmSearchQueryNotifier>();
inline const auto fmTagFilterProvider = state::NotifierProvider<FmTagFilterNotifier>();
inline const auto fmDetailTabProvider = state::NotifierProvider<FmDetailTabNotifier>();

// The files of the selected folder that match the search text and carry the tag filter exactly, in
// the sort mode's order; empty while the folder's files load.
QList<Attachment> fmVisibleFilesOf(const QList<Attachment> &folderFiles, const QString &query, const QString &tag,
    FmSortMode mode);
inline const auto fmVisibleFilesProvider = state::Provider<QList<Attachment>>([](state::Ref &ref) {
    const QString folderId = ref.watch(fmSelectedFolderProvider);
    const QList<Attachment> files = ref.watch(folderFilesProvider(folderId)).valueOr({});
    return fmVisibleFilesOf(
        files, ref.watch(fmSearchQueryProvider), ref.watch(fmTagFilterProvider), ref.watch(fmSortModeProvider));
});

// The row of the selected file among the cabinet files, or none (no selection, or the row is gone).
inline const auto fmSelectedFileRowProvider = state::Provider<std::optional<Attachment>>(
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

// Selects the folder, clears the selected file and opens every ancestor of the folder in the tree
// (its own expanded state stays as it was).
void fmSelectFolder(state::ProviderContainer &scope, const QString &folderId, const QHash<QString, Folder> &folders);
// Selects the file's folder (the root when it has none or its folder is gone), then the file.
void fmLocateFile(state::ProviderContainer &scope, const Attachment &file, const QList<Folder> &folders);
