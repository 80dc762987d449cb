/*
 * Builds the pane's widgets once, then keeps them in step with state: each watched provider copies
 * its value into a member and calls refresh(), which works out the whole pane again from those
 * members. refresh() does the breadcrumb first, then picks one page of the stack: the read error,
 * the empty hint or the content. Breadcrumb and cards are rebuilt only when a string key of what
 * they show differs from the last one. Click handlers leave the members and widgets alone, so a
 * change shows once a watch reports it.
 */
#include "pages/file_manager/fm_list_pane.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/list_error_state.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_cards.h"
#include "pages/file_manager/fm_file_actions.h"
#include "pages/file_manager/fm_folder_actions.h"
#include "pages/file_manager/fm_table.h"
#include "pages/file_manager/fm_toolbar.h"
#include "pages/file_manager/fm_widgets.h"
#include "providers/cabinet_providers.h"

#include "platform/async/spawn.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace fm {

namespace {

const QString kTag = QStringLiteral("[cabinet]");

// Maps the folder ids of the forest, at any depth, to their nodes. The values point into the given
// lists, so those must outlive the map and stay unmodified. If an id came twice, the later node
// would win.
void indexNodes(const QList<FolderNode> &nodes, QHash<QString, const FolderNode *> &out)
{
    for (const FolderNode &n : nodes) {
        out.insert(n.folder.id, &n);
        indexNodes(n.children, out);
    }
}

// The result has no parent; the layout it is added to takes it over. Horizontal hides both bars,
// while vertical hides only the horizontal one and leaves the other to Qt's as-needed default.
QScrollArea *plainScroll(const QString &key, Qt::Orientation orientation)
{
    auto *s = new QScrollArea;
    s->setObjectName(key);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->viewport()->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal) {
        s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return s;
}

} // namespace

// The widgets that refresh() touches are made before the first watch is registered, since a watch
// may lead straight to it.
FileListPane::FileListPane(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setObjectName(QStringLiteral("fm-list-pane"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 0);
    col->setSpacing(8);

    _banner = new DueBanner(scope);
    col->addWidget(_banner);

    _crumbScroll = plainScroll(QStringLiteral("fm-breadcrumb"), Qt::Horizontal);
    _crumbScroll->setFixedHeight(26);
    auto *crumbLine = new QWidget;
    crumbLine->setAutoFillBackground(false);
    _crumbs = new QHBoxLayout(crumbLine);
    _crumbs->setContentsMargins(0, 0, 0, 0);
    _crumbs->setSpacing(2);
    _crumbScroll->setWidget(crumbLine);
    col->addWidget(_crumbScroll);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(8);
    tools->addWidget(new ViewSwitch(scope));
    tools->addWidget(new SortDropdown(scope));
    tools->addWidget(new SearchField(scope), 1);
    tools->addWidget(new CollectButton(scope));
    col->addLayout(tools);
    col->addWidget(new TagChips(scope));

    _stack = new QStackedWidget;
    _contentScroll = plainScroll(QStringLiteral("fm-content-scroll"), Qt::Vertical);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *cc = new QVBoxLayout(content);
    cc->setContentsMargins(0, 4, 0, 16);
    cc->setSpacing(8);
    _foldersHeader = makeSectionHeader(QStringLiteral("📁"), QStringLiteral("子文件夹"), 0);
    _foldersHeader->setObjectName(QStringLiteral("fm-section-folders"));
    cc->addWidget(_foldersHeader);
    _folderGrid = new FlowBox(10);
    _folderGrid->setObjectName(QStringLiteral("fm-folder-grid"));
    cc->addWidget(_folderGrid);
    _filesHeader = makeSectionHeader(QStringLiteral("📄"), QStringLiteral("文件"), 0);
    _filesHeader->setObjectName(QStringLiteral("fm-section-files"));
    cc->addWidget(_filesHeader);
    // Stays empty here; refreshFiles() puts either the table or the thumbnail grid in it, never
    // both.
    _viewSlot = new QVBoxLayout;
    _viewSlot->setContentsMargins(0, 0, 0, 0);
    cc->addLayout(_viewSlot);
    cc->addStretch(1);
    _contentScroll->setWidget(content);
    _stack->addWidget(_contentScroll);
    _hintHolder = new QWidget;
    auto *hc = new QVBoxLayout(_hintHolder);
    hc->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_hintHolder);
    _error = new ListErrorState(QStringLiteral("fm-list-error"), QStringLiteral("fm-list-error-retry"));
    _stack->addWidget(_error);
    col->addWidget(_stack, 1);

    _consumer.watch(foldersProvider, [this](const state::AsyncValue<QList<Folder>> &v) {
        // Without a value this becomes an empty list, so refresh() reads the provider again to
        // tell a failure from having no folders.
        _folders = v.valueOr({});
        refresh();
    });
    _consumer.watch(cabinetFilesProvider, [this](const state::AsyncValue<QList<Attachment>> &v) {
        // Stays unset without a value; refreshCards() then counts no files.
        _allFiles = v.optionalValue();
        refresh();
    });
    _consumer.watch(fmVisibleFilesProvider, [this](const QList<Attachment> &files) {
        _visible = files;
        refresh();
    });
    _consumer.watch(fmSelectedFolderProvider, [this](const QString &id) {
        _selectedFolder = id;
        refresh();
    });
    _consumer.watch(fmSelectedFileProvider, [this](const std::optional<qint64> &id) {
        _selectedFile = id;
        refresh();
    });
    _consumer.watch(fmViewModeProvider, [this](FmViewMode mode) {
        _mode = mode;
        refresh();
    });
    // The search text and the tag only choose which hint is made; _visible is shown as it comes,
    // with no filtering here.
    _consumer.watch(fmSearchQueryProvider, [this](const QString &q) {
        _search = q;
        refresh();
    });
    _consumer.watch(fmTagFilterProvider, [this](const QString &t) {
        _tag = t;
        refresh();
    });
    // A new time runs the full refresh(), but the keys spare unchanged crumbs and cards, so it is
    // the file view that takes the time in.
    _consumer.watch(nowProvider, [this](const QDateTime &now) {
        _now = now;
        refresh();
    });
    // Until this point refresh() returns at once, so a watch that reports while being registered
    // only stores its value. The call below then draws from all the members together.
    _ready = true;
    refresh();
}

void FileListPane::refresh()
{
    if (!_ready)
        return;
    const QHash<QString, Folder> byId = foldersById(_folders);
    refreshCrumbs(byId);

    const QList<FolderNode> forest = buildFolderForest(_folders);
    QHash<QString, const FolderNode *> nodes;
    indexNodes(forest, nodes);
    QList<FolderNode> subs;
    // An id that is not in the tree gives a null node and leaves subs empty. The children are
    // copied, so sorting does not disturb the forest the map points into.
    if (const FolderNode *node = nodes.value(_selectedFolder))
        subs = node->children;
    // Flagged folders go first and the tree's order holds within each group: A, B flagged, C, D
    // flagged becomes B, D, A, C.
    std::stable_sort(subs.begin(), subs.end(),
        [](const FolderNode &a, const FolderNode &b) { return a.folder.redFlag && !b.folder.redFlag; });

    // Folders or files that could not be read are not an empty folder.
    const state::AsyncValue<QList<Folder>> folders = _consumer.read(foldersProvider);
    const state::AsyncValue<QList<Attachment>> files = _consumer.read(cabinetFilesProvider);
    if (const QString failure = readFailure(folders, files); !failure.isEmpty()) {
        // The two flags are taken now, so retry reloads just the reads that had failed when the
        // error was set.
        _error->set(QStringLiteral("读取文件失败：") + failure, [this, f = folders.hasError(), a = files.hasError()] {
            if (f)
                _consumer.container().refresh(foldersProvider);
            if (a)
                _consumer.container().refresh(cabinetFilesProvider);
        });
        _stack->setCurrentWidget(_error);
        // Cards and files are skipped and keep their last state behind the error page; the
        // breadcrumb has already been updated.
        return;
    }
    if (_visible.isEmpty() && subs.isEmpty()) {
        const bool filtered = !_search.isEmpty() || !_tag.isEmpty();
        // _hintFiltered starts unset, which differs from both true and false, so the first empty
        // result makes a hint. Later it is remade only when the reason changes between an empty
        // folder and a filter without a match.
        if (_hintFiltered != filtered) {
            retire(_hint);
            _hint = makeEmptyFolderHint(filtered, _hintHolder);
            _hintHolder->layout()->addWidget(_hint);
            _hintFiltered = filtered;
        }
        _stack->setCurrentWidget(_hintHolder);
        // With nothing to show, these two calls drop the old cards and file view, and table() and
        // thumbs() return nullptr.
        refreshCards({});
        refreshFiles();
        return;
    }
    _stack->setCurrentWidget(_contentScroll);
    setLabelText(_foldersHeader, QStringLiteral("📁 子文件夹（") + QString::number(subs.size()) + QStringLiteral("）"));
    setLabelText(_filesHeader, QStringLiteral("📄 文件（") + QString::number(_visible.size()) + QStringLiteral("）"));
    refreshCards(subs);
    refreshFiles();
}

// The key holds names as well as ids, so a rename anywhere on the path rebuilds the row, not just
// a new selection.
void FileListPane::refreshCrumbs(const QHash<QString, Folder> &byId)
{
    const QList<Folder> chain = pathChainOf(_selectedFolder, byId);
    QStringList key;
    for (const Folder &f : chain)
        key << f.id + QLatin1Char('\n') + f.name;
    if (key == _crumbKey)
        return;
    _crumbKey = key;
    // takeAt() frees neither the item nor its widget, so both are handled here. The closing
    // stretch is an item without a widget, so retire() is also called with null.
    while (QLayoutItem *item = _crumbs->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    QPointer<FileListPane> self(this);
    for (int i = 0; i < chain.size(); ++i) {
        if (i > 0) {
            auto *chev = new AppIcon(QStringLiteral("chevron_right"), 14, paletteRole(&AppPalette::textTertiary));
            chev->setFixedSize(14, 14);
            _crumbs->addWidget(chev);
        }
        // A path of three folders gives two chevrons and three pills, the third in the primary
        // colour with weight 800.
        const bool last = i == chain.size() - 1;
        FmPill::Look look;
        look.fg = paletteRole(last ? &AppPalette::textPrimary : &AppPalette::textSecondary);
        look.fontSize = 12.5;
        look.weight = last ? 800 : 600;
        look.height = 24;
        look.padX = 4;
        auto *crumb = new FmPill(chain[i].name, {}, look);
        crumb->setObjectName(QStringLiteral("fm-breadcrumb-") + QString::number(i));
        const QString id = chain[i].id;
        // Only the id is kept from the chain, which is gone by the time of a click; the lookup is
        // built then from the current folders.
        connect(crumb, &QAbstractButton::clicked, this, [self, id] {
            if (self)
                fmSelectFolder(self->_consumer.container(), id, foldersById(self->_folders));
        });
        _crumbs->addWidget(crumb);
    }
    _crumbs->addStretch(1);
}

// Counts come from _allFiles rather than _visible, so search and tag do not change the number on a
// card. A file counts for its own folder only, not for the parents.
void FileListPane::refreshCards(const QList<FolderNode> &subs)
{
    QHash<QString, int> counts;
    if (_allFiles) {
        for (const Attachment &a : *_allFiles)
            if (a.folderId)
                ++counts[*a.folderId];
    }
    QStringList key;
    for (const FolderNode &n : subs) {
        // A flagged folder 7 named Tax with 2 sub-folders and 5 files gives 7, Tax, 1, 2, 5 joined
        // by newlines. Anything more a card comes to show must be added here, or a change to it
        // would not redraw the card. Entry order matters too, so a new sort order rebuilds the
        // cards.
        key << n.folder.id + QLatin1Char('\n') + n.folder.name + QLatin1Char('\n') + QString::number(n.folder.redFlag)
                + QLatin1Char('\n') + QString::number(n.children.size()) + QLatin1Char('\n')
                + QString::number(counts.value(n.folder.id));
    }
    if (key == _cardKey)
        return;
    _cardKey = key;
    _folderGrid->clearItems();
    QPointer<FileListPane> self(this);
    for (const FolderNode &n : subs) {
        auto *card = new FolderCard(n, counts.value(n.folder.id));
        const Folder folder = n.folder;
        connect(card, &FolderCard::clicked, this, [self, folder] {
            if (self)
                fmSelectFolder(self->_consumer.container(), folder.id, foldersById(self->_folders));
        });
        connect(card, &FolderCard::contextRequested, this, [self, folder](QPoint g) {
            if (self)
                async::spawn(showFolderContextMenu(self, folder, g), kTag);
        });
        _folderGrid->addItem(card);
    }
    _folderGrid->setVisible(!subs.isEmpty());
}

// Drops a view that no longer fits, then makes or updates the right one. The basic and indexed
// modes share FilesTable but not its layout, so going from basic to indexed fails the
// indexLayout() check and the table is replaced.
void FileListPane::refreshFiles()
{
    const bool table = _mode != FmViewMode::thumb;
    const bool index = _mode == FmViewMode::indexed;
    const bool show = !_visible.isEmpty();
    // The view widget is made again only when the view changes.
    if (_table && (!table || _table->indexLayout() != index || !show)) {
        _viewSlot->removeWidget(_table);
        retire(_table);
        // Must be null again, as the code below takes null to mean that a new table is needed.
        _table = nullptr;
    }
    if (_thumbs && (table || !show)) {
        _viewSlot->removeWidget(_thumbs);
        retire(_thumbs);
        _thumbs = nullptr;
    }
    if (!show)
        return;
    if (table) {
        if (!_table) {
            _table = new FilesTable(index);
            FileRowsColumn *rows = _table->rows();
            connect(rows, &FileRowsColumn::rowClicked, this, &FileListPane::onFileClick);
            connect(rows, &FileRowsColumn::rowContext, this, &FileListPane::onFileContext);
            connect(rows, &FileRowsColumn::starClicked, this, &FileListPane::onStar);
            _viewSlot->addWidget(_table);
        }
        // Runs for a kept table as well as a new one, so the current files, time and selection are
        // passed on at each refresh.
        _table->rows()->setRows(_visible, _now, index, _selectedFile);
    } else {
        if (!_thumbs) {
            _thumbs = new ThumbFileGrid;
            connect(_thumbs, &ThumbFileGrid::cardClicked, this, &FileListPane::onFileClick);
            connect(_thumbs, &ThumbFileGrid::cardContext, this, &FileListPane::onFileContext);
            connect(_thumbs, &ThumbFileGrid::starClicked, this, &FileListPane::onStar);
            _viewSlot->addWidget(_thumbs);
        }
        _thumbs->setFiles(_visible, _now, _selectedFile);
    }
}

// Sets only the id in the provider; the watch on it stores the id and refresh() hands it to the
// view as the selection.
void FileListPane::onFileClick(const Attachment &file)
{
    _consumer.read(fmSelectedFileProvider.notifier()).set(file.id);
}

void FileListPane::onFileContext(const Attachment &file, QPoint globalPos)
{
    async::spawn(showFileContextMenu(this, file, globalPos), kTag);
}

// Flips the star by id and leaves the row alone; the new state appears when a watched file list
// delivers it.
void FileListPane::onStar(const Attachment &file)
{
    AppDatabase *db = _consumer.read(dbProvider);
    async::spawn(db->cabinetDao().toggleStar(file.id), kTag);
}

} // namespace fm
