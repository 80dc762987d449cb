/*
 * Shows one cabinet folder, or the files found by a search, as a column of sections that follows a
 * set of providers. bind() places the watches once a provider container can be found; their
 * callbacks copy the new value into a field and ask for a rebuild, and rebuild() derives the whole
 * column from those fields. Taps don't alter the fields: they write to a provider or start a
 * coroutine that opens a sheet or writes to the database, and the result comes back through the
 * watches. Costly sections sit in slots and are replaced when their input differs from what they
 * were last built from.
 */
#include "pages/fm_compact/file_manager_records_view.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/utils/date_util.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/list_error_state.h"
#include "pages/fm_compact/fm_compact_actions.h"
#include "pages/fm_compact/fm_compact_rules.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/capture/recording_sheets.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "pages/fm_compact/fm_tree_sheets.h"
#include "pages/fm_compact/fm_view_parts.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "providers/cabinet_providers.h"
#include "providers/core_providers.h"
#include "providers/fm_compact_providers.h"
#include "providers/share_in_providers.h"
#include "providers/task_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// A place in the column whose content is replaced whole; empty slots take no room.
class FmSlot : public QWidget
{
public:
    FmSlot()
        : _column(new QVBoxLayout(this))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        _column->setContentsMargins(0, 0, 0, 0);
        hide();
    }
    // Takes ownership of the content through the layout and shows or hides the slot to match. A
    // caller that wants filled content kept but out of sight must hide the slot itself afterwards,
    // as rebuild() does.
    void setContent(QWidget *content)
    {
        if (_content) {
            // The old content may hold the button whose tap led here: it leaves the tree at once and
            // is deleted once its event is over.
            _content->hide();
            // Losing its parent also takes the widget out of the layout, so old and new content
            // don't share the slot while the deletion is pending.
            _content->setParent(nullptr);
            _content->deleteLater();
        }
        _content = content;
        if (content)
            _column->addWidget(content);
        setVisible(content != nullptr);
    }
    QWidget *content() const { return _content; }

private:
    QVBoxLayout *_column;
    // Clears itself if the content is destroyed from elsewhere, so content() then gives null and
    // not a dangling pointer.
    QPointer<QWidget> _content;
};

// The header holds the slots as plain QWidget pointers because FmSlot is local to this file. The
// cast is unchecked: pass just the members the constructor fills with an FmSlot, not titles or the
// file list.
FmSlot *slotOf(QWidget *w)
{
    return static_cast<FmSlot *>(w);
}

// The menu's row ids ("menu-name", "menu-date", "menu-smart").
QString sortModeId(FmSortMode mode)
{
    // openSortMenu() uses this both to make the row ids and to match the chosen id back to a mode,
    // so the two directions can't drift apart.
    return enumName(mode);
}

bool sameDueGroups(const CabinetDueGroups &a, const CabinetDueGroups &b)
{
    return a.overdue == b.overdue && a.soon == b.soon;
}

} // namespace

FileManagerRecordsView::FileManagerRecordsView(QWidget *parent)
    : QWidget(parent)
    , _consumer(this)
    , _currentId(kCabinetRootId.toString())
    , _column(new QVBoxLayout(this))
    , _top(new FmTopRow)
    , _tool(new FmToolBar)
    , _searchTitle(fmSectionTitle(QString()))
    , _subTitle(fmSectionTitle(QString()))
    , _filesTitle(fmSectionTitle(QString()))
    , _files(new FmFileList)
{
    setObjectName(QStringLiteral("fm-records-view"));
    setAccessibleName(QStringLiteral("文件"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
    _column->setAlignment(Qt::AlignTop);
    _searchTitle->setObjectName(QStringLiteral("fm-section-search"));
    _subTitle->setObjectName(QStringLiteral("fm-section-subfolders"));
    _filesTitle->setObjectName(QStringLiteral("fm-section-files"));
    _files->setObjectName(QStringLiteral("fm-file-list"));

    _searchEmpty = new FmSlot;
    _starStrip = new FmSlot;
    _dueCard = new FmSlot;
    _newFolder = new FmSlot;
    _staging = new FmSlot;
    _chips = new FmSlot;
    _empty = new FmSlot;
    // The order of this list is the order on screen. The error view is added after it and so
    // stands at the bottom, which is also the top of the content once showReadFailure() has hidden
    // the sections.
    for (QWidget *w :
        {static_cast<QWidget *>(_top), static_cast<QWidget *>(_tool), static_cast<QWidget *>(_searchTitle),
            _searchEmpty, _starStrip, _dueCard, _newFolder, _staging, static_cast<QWidget *>(_subTitle), _chips,
            static_cast<QWidget *>(_filesTitle), static_cast<QWidget *>(_files), _empty})
        _column->addWidget(w);
    _error = new ListErrorState(QStringLiteral("fm-records-error"), QStringLiteral("fm-records-error-retry"));
    _error->hide();
    _column->addWidget(_error);

    auto *newFolder = fmPrimaryPill(
        QStringLiteral("fm-newfolder-btn"), QStringLiteral("create_new_folder"), QStringLiteral("新建文件夹"), 30);
    // _currentId is read when the button is tapped, not when it is built, so the new folder goes
    // under the folder browsed at that moment.
    newFolder->setOnTap([this] { async::spawn(showFmNameDialog(this, _currentId), kTag); });
    auto *newFolderRow = new QWidget;
    newFolderRow->setAttribute(Qt::WA_TranslucentBackground);
    auto *nfRow = new QHBoxLayout(newFolderRow);
    nfRow->setContentsMargins(0, 0, 0, 0);
    nfRow->addWidget(newFolder);
    nfRow->addStretch(1);
    // Filled once here and not replaced again; rebuild() just switches its visibility.
    slotOf(_newFolder)->setContent(newFolderRow);

    _top->onBreadcrumbTap = [this] { openTree(); };
    _top->onBreadcrumbLongPress = [this] { async::spawn(showFmFolderActions(this, _currentId), kTag); };
    _top->onRecord = [this] { async::spawn(showRecordSheet(this), kTag); };
    _top->onAdd = [this] { async::spawn(showCollectSheet(this, _consumer.container(), {}, _currentId), kTag); };
    _tool->onSort = [this] { openSortMenu(); };
    // Typing goes to the provider and not straight to _search. The watch in bind() brings the text
    // back, so a text set from elsewhere takes the same path as one typed here.
    connect(_tool->search(), &FmRecordsSearchField::edited, this,
        [this](const QString &text) { _consumer.read(fmRecordsSearchProvider.notifier()).set(text); });
    _files->onTap = [this](const Attachment &f) { openFmFile(this, f); };
    _files->onLongPress = [this](const Attachment &f) { async::spawn(showFmFileActions(this, f), kTag); };

    // Bound as soon as the view stands inside a scope: now when its parent is there already,
    // otherwise when it is first shown.
    if (state::findContainer(this))
        bind();
}

FileManagerRecordsView::~FileManagerRecordsView() = default;

// Covers a view built without a parent inside a scope. Later shows cost nothing, since bind()
// returns at once when it has already run.
void FileManagerRecordsView::showEvent(QShowEvent *event)
{
    bind();
    QWidget::showEvent(event);
}

void FileManagerRecordsView::bind()
{
    // May be called any number of times: without a container it leaves the view unbound for a
    // later try, and once bound it does not place the watches twice.
    if (_bound || !state::findContainer(this))
        return;
    // Set before the watches are placed, because scheduleRebuild() ignores requests while the view
    // is unbound.
    _bound = true;
    // A new field takes over the held search text, so no empty field ever hides a filter.
    _search = _consumer.read(fmRecordsSearchProvider);
    if (!_search.isEmpty())
        _tool->search()->field()->setText(_search);

    _consumer.watch(foldersProvider, [this](const auto &v) {
        _folders = v.valueOr({});
        // With no value to show, the list is empty; the failure text is what tells a failed read
        // from a cabinet that has no folders.
        _foldersFailure = readFailure(v);
        scheduleRebuild();
    });
    _consumer.watch(folderTreeProvider, [this](const QList<FolderNode> &forest) {
        _forest = forest;
        scheduleRebuild();
    });
    _consumer.watch(fmCurrentFolderProvider, [this](const QString &id) {
        _currentId = id;
        // The file subscription moves to the new folder before the rebuild is queued, so that
        // rebuild finds the old folder's files already cleared.
        followFolder(id);
        scheduleRebuild();
    });
    _consumer.watch(starredCabinetFilesProvider, [this](const auto &v) {
        _starred = v.valueOr({});
        scheduleRebuild();
    });
    _consumer.watch(dueCabinetFilesProvider, [this](const CabinetDueGroups &groups) {
        _due = groups;
        scheduleRebuild();
    });
    _consumer.watch(fmRecordsSearchProvider, [this](const QString &text) {
        _search = text;
        // A text of spaces alone counts as no search, the same test as in searching(); the two
        // must agree, or a search would run without the list it filters.
        followAllFiles(!text.trimmed().isEmpty());
        scheduleRebuild();
    });
    _consumer.watch(fmRecordsSortProvider, [this](FmSortMode mode) {
        _sort = mode;
        scheduleRebuild();
    });
    _consumer.watch(cabinetRootFolderProvider, [this](const std::optional<Folder> &root) {
        _root = root;
        scheduleRebuild();
    });
    _consumer.watch(shareInProvider, [this](const QList<ShareInItem> &items) {
        _inbox = items;
        scheduleRebuild();
    });
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        scheduleRebuild();
    });
    // The first build is done directly, so the view has its content without waiting for a turn of
    // the event loop.
    rebuild();
}

// Points the folder's file list at one folder. The provider is chosen by id, so a plain watch
// placed once in bind() could not follow the browsed folder.
void FileManagerRecordsView::followFolder(const QString &folderId)
{
    // The same folder published again keeps its running subscription and its rows, which would
    // otherwise go blank until the list came in again.
    if (folderId == _folderFilesId && _folderFilesSub.isActive())
        return;
    _folderFilesId = folderId;
    // The former folder's rows and failure go at once; left in place they would stand under the
    // new folder's breadcrumb until its own list arrives.
    _folderFiles.clear();
    _folderFilesFailure.clear();
    // This listener is placed on the container and not through _consumer, so the callback checks
    // for itself that the view still exists.
    QPointer<FileManagerRecordsView> self(this);
    _folderFilesSub = _consumer.container().listen(
        folderFilesProvider(folderId),
        [self](const auto &v) {
            if (!self)
                return;
            self->_folderFiles = v.valueOr({});
            self->_folderFilesFailure = readFailure(v);
            self->scheduleRebuild();
        },
        true);
}

// Listens to the files of the whole cabinet just while a search is on. Typing "a" starts the
// subscription; going on to "ab" finds it active and returns, and rebuild() filters the held list
// anew.
void FileManagerRecordsView::followAllFiles(bool on)
{
    if (!on) {
        _allFilesSub.cancel();
        // Dropped with the subscription, so that the next search does not start from rows or a
        // failure of an earlier one.
        _allFiles.clear();
        _allFilesFailure.clear();
        return;
    }
    if (_allFilesSub.isActive())
        return;
    QPointer<FileManagerRecordsView> self(this);
    _allFilesSub = _consumer.container().listen(
        cabinetFilesProvider,
        [self](const auto &v) {
            if (!self)
                return;
            self->_allFiles = v.valueOr({});
            self->_allFilesFailure = readFailure(v);
            self->scheduleRebuild();
        },
        true);
}

void FileManagerRecordsView::scheduleRebuild()
{
    // If three watches fire in one turn, the first sets _queued and posts flush(), and the other
    // two return here: one rebuild sees all three values.
    if (!_bound || _queued)
        return;
    _queued = true;
    // One rebuild for a burst of changes (a write makes several holders publish at once).
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void FileManagerRecordsView::flush()
{
    // Cleared before the rebuild, so a change that arrives while it runs can queue another pass
    // and is not lost.
    _queued = false;
    rebuild();
}

bool FileManagerRecordsView::searching() const
{
    return !_search.trimmed().isEmpty();
}

QString FileManagerRecordsView::rootName() const
{
    return _root ? _root->name : QStringLiteral("文件柜");
}

// A file without a folder, or with one that is not in the delivered list, is shown under the
// root's name.
QString FileManagerRecordsView::folderNameOf(const Attachment &file) const
{
    if (file.folderId)
        for (const Folder &f : _folders)
            if (f.id == *file.folderId)
                return f.name;
    return rootName();
}

// Derives visibility and content of the column from the fields alone, so it can run at any time
// after binding and in any number. The breadcrumb and sort mode come first because they stay in
// use even when a failed read ends the method early.
void FileManagerRecordsView::rebuild()
{
    if (!_bound)
        return;
    const bool search = searching();
    const bool atRoot = isCabinetRoot(_currentId);
    _top->setPath(fmBreadcrumbPath(_currentId, _folders), rootName());
    _tool->setSortMode(_sort);
    // Leaving here keeps the slots' content and the _built values as they are; once the read
    // succeeds, sections whose input is unchanged are simply shown again.
    if (showReadFailure())
        return;

    QList<Attachment> files = search ? filterFilesByName(_allFiles, _search) : _folderFiles;
    files = sortCabinetFiles(files, _sort);
    QList<FmFileRow::Data> rows;
    rows.reserve(files.size());
    // The folder name is looked up for search results alone, since those may come from different
    // folders; in the folder view it would be the same for each row.
    for (const Attachment &f : files)
        rows.push_back({f, search, search ? folderNameOf(f) : QString(), _now});

    _searchTitle->setVisible(search);
    if (search) {
        const QString title = QStringLiteral("📄 搜索结果（%1）").arg(files.size());
        _searchTitle->setText(title);
        _searchTitle->setAccessibleName(title);
    }
    if (search && files.isEmpty()) {
        // The content check matters beside the text check. Search "abc" without a match, clear it,
        // then search "abc" again: _builtSearchEmpty still equals the text, but the slot was
        // emptied in between and must be filled.
        if (!slotOf(_searchEmpty)->content() || _builtSearchEmpty != _search) {
            slotOf(_searchEmpty)->setContent(fmSearchEmpty(_search));
            _builtSearchEmpty = _search;
        }
    } else if (slotOf(_searchEmpty)->content()) {
        slotOf(_searchEmpty)->setContent(nullptr);
    }
    // showReadFailure() hides this slot without emptying it, and an unchanged text does not pass
    // through setContent(), so the visibility is set again here.
    _searchEmpty->setVisible(slotOf(_searchEmpty)->content() != nullptr);

    // The folder view's sections; hidden (and not rebuilt) while searching.
    const bool showStar = !search && !_starred.isEmpty();
    // An optional without a value differs from any list, so the first strip is built without a
    // flag of its own.
    if (showStar && _builtStarred != _starred) {
        slotOf(_starStrip)->setContent(fmStarStrip(_starred, [this](const Attachment &f) { openFmFile(this, f); }));
        _builtStarred = _starred;
    }
    _starStrip->setVisible(showStar);

    const bool showDue = !search && !_due.isEmpty();
    const QDate today = localDate(_now);
    // The card is built from _now, yet compared by day: a clock step from 10:00 to 10:01 keeps it,
    // while passing midnight rebuilds it even when the groups are the same.
    if (showDue && (!_builtDue || !sameDueGroups(_builtDue->first, _due) || _builtDue->second != today)) {
        FmDueCardActions actions;
        actions.onDone = [this](const Attachment &f) { markDone(f); };
        actions.onOpen = [this](const Attachment &f) {
            if (AppDatabase *db = _consumer.read(dbProvider))
                async::spawn(db->cabinetDao().recordOpen(f.id), kTag);
            // The due card previews every file, recordings included.
            openAttachmentPreview(this, f);
        };
        slotOf(_dueCard)->setContent(fmDueCard(_due, _now, actions));
        _builtDue = std::make_pair(_due, today);
    }
    _dueCard->setVisible(showDue);

    _newFolder->setVisible(!search);

    const bool showStaging = !search && atRoot && !_inbox.isEmpty();
    if (showStaging && _builtInbox != _inbox) {
        slotOf(_staging)->setContent(fmStagingSection(
            _inbox, [this](const ShareInItem &item) { async::spawn(takeStagingIntoLibrary(this, item), kTag); }));
        _builtInbox = _inbox;
    }
    _staging->setVisible(showStaging);

    QList<FolderNode> subs;
    // A folder missing from the tree, for example before the tree has arrived, simply has no
    // sub-folders here.
    if (const auto node = fmFindNode(_forest, _currentId))
        subs = fmSortFolderNodesRedFirst(node->children);
    const bool showSubs = !search && !subs.isEmpty();
    _subTitle->setVisible(showSubs);
    if (showSubs) {
        const QString title = QStringLiteral("📁 子文件夹（%1）").arg(subs.size());
        _subTitle->setText(title);
        _subTitle->setAccessibleName(title);
        QList<Folder> chipFolders;
        for (const FolderNode &n : subs)
            chipFolders << n.folder;
        // The lists are compared in display order, so a folder that moves to the front by its red
        // flag also renews the chips.
        if (_builtChips != chipFolders) {
            slotOf(_chips)->setContent(fmFolderChips(
                subs, [this](const Folder &f) { _consumer.read(fmCurrentFolderProvider.notifier()).set(f.id); },
                [this](const Folder &f) { async::spawn(showFmFolderActions(this, f.id), kTag); }));
            _builtChips = chipFolders;
        }
    }
    _chips->setVisible(showSubs);

    _filesTitle->setVisible(!search);
    if (!search) {
        const QString title = QStringLiteral("📄 文件（%1）").arg(files.size());
        _filesTitle->setText(title);
        _filesTitle->setAccessibleName(title);
    }
    // In a search the rows alone decide. In the folder view sub-folders or staged files count as
    // content too: with 0 files and 2 sub-folders this is true, so an empty list is set and the
    // empty state below stays away.
    const bool listRows = search ? !files.isEmpty() : (!files.isEmpty() || !subs.isEmpty() || showStaging);
    _files->setRows(listRows ? rows : QList<FmFileRow::Data> {});
    _files->setVisible(listRows);

    const bool showEmpty = !search && !listRows;
    if (showEmpty) {
        // Tells a cabinet with nothing in it from one empty folder. With the root alone and no
        // files cabinetEmpty is true; browsing an empty folder A beside the root makes onlyRoot
        // false, and the other wording is used.
        bool onlyRoot = true;
        for (const Folder &f : _folders)
            if (!isCabinetRoot(f.id))
                onlyRoot = false;
        const bool cabinetEmpty = onlyRoot && _folderFiles.isEmpty();
        if (_builtEmpty != cabinetEmpty || !slotOf(_empty)->content()) {
            slotOf(_empty)->setContent(fmEmpty(cabinetEmpty));
            _builtEmpty = cabinetEmpty;
        }
    }
    _empty->setVisible(showEmpty);
}

// A failed folder list comes before a failed file list. Of the two file lists just the one on
// display counts, so a failure in the browsed folder does not cover search results.
bool FileManagerRecordsView::showReadFailure()
{
    const bool search = searching();
    QString failure = _foldersFailure;
    if (failure.isEmpty())
        failure = search ? _allFilesFailure : _folderFilesFailure;
    // Files that could not be read are neither counted nor said to be missing.
    const bool failed = _error->showFailure(QStringLiteral("读取文件失败："), failure,
        [this, folders = !_foldersFailure.isEmpty(), search, folderId = _folderFilesId] {
            // The retry works with the values captured when the failure was shown. If the folder
            // list failed, it is refreshed along with the file list in use, as that one may have
            // failed as well.
            state::ProviderContainer &container = _consumer.container();
            if (folders)
                container.refresh(foldersProvider);
            if (search)
                container.refresh(cabinetFilesProvider);
            else
                container.refresh(folderFilesProvider(folderId));
        });
    if (!failed)
        return false;
    // The breadcrumb row and the tool bar are left out on purpose of the list, so the user can
    // still change folder or search text. A section added to rebuild() belongs in this list too,
    // or it would stay visible beside the error.
    for (QWidget *w : {static_cast<QWidget *>(_searchTitle), _searchEmpty, _starStrip, _dueCard, _newFolder, _staging,
             static_cast<QWidget *>(_subTitle), _chips, static_cast<QWidget *>(_filesTitle),
             static_cast<QWidget *>(_files), _empty})
        w->setVisible(false);
    return true;
}

void FileManagerRecordsView::openSortMenu()
{
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        return;
    ui::MenuRequest request;
    request.name = QStringLiteral("fm-records-sort");
    // The bottom left corner of the button, in screen coordinates, so the menu opens right below
    // it.
    request.globalPos = _tool->sortButton()->mapToGlobal(QPoint(0, _tool->sortButton()->height()));
    request.minWidth = 150;
    for (FmSortMode mode : {FmSortMode::name, FmSortMode::date, FmSortMode::smart}) {
        ui::SheetAction action;
        action.id = sortModeId(mode);
        action.label = mode == FmSortMode::date ? QStringLiteral("日期（新 → 旧）") : fmSortModeLabel(mode);
        action.icon = mode == _sort ? QStringLiteral("check") : QStringLiteral("sort");
        request.actions << action;
    }
    QPointer<FileManagerRecordsView> self(this);
    // The lambda captures nothing and takes its values as parameters: parameters are kept in the
    // coroutine's frame, while captures would die with the lambda when this method returns, before
    // the menu is answered.
    auto run = [](QPointer<FileManagerRecordsView> self, ui::DialogService *dialogs,
                   ui::MenuRequest request) -> QCoro::Task<> {
        auto showing = dialogs->showMenu(request);
        const std::optional<QString> chosen = co_await showing;
        // The menu can outlast the view, so self is tested after the wait and before the provider
        // is touched.
        if (!chosen || !self)
            co_return;
        for (FmSortMode mode : {FmSortMode::name, FmSortMode::date, FmSortMode::smart})
            if (*chosen == sortModeId(mode))
                self->_consumer.read(fmRecordsSortProvider.notifier()).set(mode);
    };
    async::spawn(run(self, dialogs, request), kTag);
}

// Writes just the chosen folder id to the provider; the watch in bind() then moves the file
// subscription and rebuilds. A drawer closed without a choice changes nothing.
void FileManagerRecordsView::openTree()
{
    QPointer<FileManagerRecordsView> self(this);
    auto run = [](QPointer<FileManagerRecordsView> self, QString current) -> QCoro::Task<> {
        auto drawing = showFmTreeDrawer(self, current);
        const std::optional<QString> chosen = co_await drawing;
        if (chosen && self)
            self->_consumer.read(fmCurrentFolderProvider.notifier()).set(*chosen);
    };
    async::spawn(run(self, _currentId), kTag);
}

void FileManagerRecordsView::markDone(const Attachment &file)
{
    AppDatabase *db = _consumer.read(dbProvider);
    if (!db)
        return;
    QPointer<FileManagerRecordsView> self(this);
    // The file is copied into the coroutine because the reference belongs to the caller. The write
    // can lead to a new due card while this is still running.
    auto run = [](QPointer<FileManagerRecordsView> self, AppDatabase *db, Attachment file) -> QCoro::Task<> {
        auto marking = db->cabinetDao().setFileDone(file.id, true);
        // The toast follows the finished write, so a write that throws is not announced as done.
        co_await marking;
        if (self)
            AppToast::show(self, QStringLiteral("已办结：") + file.name, {QStringLiteral("check_circle")});
    };
    async::spawn(run(self, db, file), kTag);
}
