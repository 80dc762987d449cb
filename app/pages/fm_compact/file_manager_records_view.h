// The file side of the phone Records tab: the file cabinet one folder at a time (breadcrumb with the
// record and add buttons, search and sort, starred files, due files, a new-folder button, the files
// shared in from outside waiting at the root, sub-folders and files), or, while a search text is
// set, every file of any folder whose name matches. One column without a scroll of its own: the tab
// places it in its scrolling page. It keeps nothing of its own; the folder, the order and the search
// live in state holders that outlive it.
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "core/logic/cabinet/share_in.h"

#include "platform/async/stream.h"
#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class AppText;
class FmFileList;
class FmTopRow;
class FmToolBar;
class ListErrorState;
class QVBoxLayout;

class FileManagerRecordsView : public QWidget
{
    Q_OBJECT
public:
    explicit FileManagerRecordsView(QWidget *parent = nullptr);
    ~FileManagerRecordsView() override;

    FmFileList *fileList() const { return _files; }
    FmTopRow *topRow() const { return _top; }
    FmToolBar *toolBar() const { return _tool; }
    // Whether the file rows show search results.
    bool searching() const;
    // Builds what changed now instead of on the next turn of the event loop.
    void flush();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void scheduleRebuild();
    void rebuild();
    void followFolder(const QString &folderId);
    void followAllFiles(bool on);
    void replaceSection(QWidget *&slot, QWidget *fresh, int index);
    QString rootName() const;
    QString folderNameOf(const Attachment &file) const;
    // Shows the error view in place of the folder's content when a read failed; says whether it did.
    bool showReadFailure();

    void openSortMenu();
    void openTree();
    void markDone(const Attachment &file);

    state::Consumer _consumer;
    bool _bound = false;
    bool _queued = false;

    QList<Folder> _folders;
    QList<FolderNode> _forest;
    QString _currentId;
    QList<Attachment> _folderFiles;
    QList<Attachment> _starred;
    CabinetDueGroups _due;
    QString _search;
    FmSortMode _sort = FmSortMode::name;
    std::optional<Folder> _root;
    QList<Attachment> _allFiles;
    QList<ShareInItem> _inbox;
    QDateTime _now;
    // The failures of the reads the file rows come from, in the user's words; empty while they stand.
    QString _foldersFailure;
    QString _folderFilesFailure;
    QString _allFilesFailure;
    async::Subscription _folderFilesSub;
    async::Subscription _allFilesSub;
    QString _folderFilesId;

    QVBoxLayout *_column;
    FmTopRow *_top;
    FmToolBar *_tool;
    AppText *_searchTitle;
    AppText *_subTitle;
    AppText *_filesTitle;
    FmFileList *_files;
    QWidget *_searchEmpty = nullptr;
    QWidget *_starStrip = nullptr;
    QWidget *_dueCard = nullptr;
    QWidget *_newFolder = nullptr;
    QWidget *_staging = nullptr;
    QWidget *_chips = nullptr;
    QWidget *_empty = nullptr;
    ListErrorState *_error = nullptr;

    // What the replaceable sections were last built from, so an equal value rebuilds nothing.
    QString _builtSearchEmpty;
    std::optional<QList<Attachment>> _builtStarred;
    std::optional<std::pair<CabinetDueGroups, QDate>> _builtDue;
    std::optional<QList<ShareInItem>> _builtInbox;
    std::optional<QList<Folder>> _builtChips;
    std::optional<bool> _builtEmpty;
};
