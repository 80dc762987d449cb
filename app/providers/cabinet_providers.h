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
extern const state::StreamProvider<QList<Folder>> foldersProvider;

// The folder forest; empty before the first folder list has arrived.
extern const state::Provider<QList<FolderNode>> folderTreeProvider;

// Every cabinet file (no task, no module record), newest first.
extern const state::StreamProvider<QList<Attachment>> cabinetFilesProvider;

// One folder, none while no row has the id.
extern const state::Family<state::StreamProvider<std::optional<Folder>>, QString> folderByIdProvider;

// The root folder row, none while it is missing or the folders have not arrived.
std::optional<Folder> cabinetRootOf(const QList<Folder> &folders);
extern const state::Provider<std::optional<Folder>> cabinetRootFolderProvider;

// The cabinet files of one folder, newest first; the root also lists the files without a folder
// and those whose folder row is gone.
extern const state::Family<state::StreamProvider<QList<Attachment>>, QString> folderFilesProvider;

// Overdue and soon-due cabinet files; built from no files while the files are loading.
extern const state::Provider<CabinetDueGroups> dueCabinetFilesProvider;

// The starred files: the latest opened first, opened before never opened, then the newest added.
QList<Attachment> starredInDisplayOrder(QList<Attachment> files);
extern const state::StreamProvider<QList<Attachment>> starredCabinetFilesProvider;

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

extern const state::NotifierProvider<FmSelectedFolderNotifier> fmSelectedFolderProvider;
extern const state::NotifierProvider<FmExpandedFoldersNotifier> fmExpandedFoldersProvider;
extern const state::NotifierProvider<FmSelectedFileNotifier> fmSelectedFileProvider;
extern const state::NotifierProvider<FmSortModeNotifier> fmSortModeProvider;
extern const state::NotifierProvider<FmViewModeNotifier> fmViewModeProvider;
extern const state::NotifierProvider<FmSearchQueryNotifier> fmSearchQueryProvider;
extern const state::NotifierProvider<FmTagFilterNotifier> fmTagFilterProvider;
extern const state::NotifierProvider<FmDetailTabNotifier> fmDetailTabProvider;

// The files of the selected folder that match the search text and carry the tag filter exactly, in
// the sort mode's order; empty while the folder's files load.
QList<Attachment> fmVisibleFilesOf(const QList<Attachment> &folderFiles, const QString &query, const QString &tag,
    FmSortMode mode);
extern const state::Provider<QList<Attachment>> fmVisibleFilesProvider;

// The row of the selected file among the cabinet files, or none (no selection, or the row is gone).
extern const state::Provider<std::optional<Attachment>> fmSelectedFileRowProvider;

// Selects the folder, clears the selected file and opens every ancestor of the folder in the tree
// (its own expanded state stays as it was).
void fmSelectFolder(state::ProviderContainer &scope, const QString &folderId, const QHash<QString, Folder> &folders);
// Selects the file's folder (the root when it has none or its folder is gone), then the file.
void fmLocateFile(state::ProviderContainer &scope, const Attachment &file, const QList<Folder> &folders);
