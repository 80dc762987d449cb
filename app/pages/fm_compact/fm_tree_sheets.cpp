#include "pages/fm_compact/fm_tree_sheets.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "pages/fm_compact/fm_compact_rules.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "providers/cabinet_providers.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr double kTreeHeightFactor = 0.62;

QString folderNameIn(const QList<Folder> &folders, const QString &id)
{
    for (const Folder &f : folders)
        if (f.id == id)
            return f.name;
    return {};
}

} // namespace

// ---- FmFolderTreeList ---------------------------------------------------------------------------

FmFolderTreeList::FmFolderTreeList(QWidget *parent)
    : QWidget(parent)
    , _column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    _column->setContentsMargins(2, 2, 2, 8);
    _column->setSpacing(0);
}

void FmFolderTreeList::setForest(const QList<FolderNode> &forest, const QSet<QString> &expanded, Look look)
{
    // Folder lists are short; the rows are made anew, after the old ones have left the tree.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    _rowIds.clear();
    addRows(forest, 0, expanded, look);
    updateGeometry();
}

void FmFolderTreeList::addRows(
    const QList<FolderNode> &nodes, int depth, const QSet<QString> &expanded, const Look &look)
{
    for (const FolderNode &node : nodes) {
        const Folder &folder = node.folder;
        const bool current = look.currentId && *look.currentId == folder.id;
        const bool open = expanded.contains(folder.id);
        auto *row = new FmTapArea;
        row->setObjectName(look.rowPrefix + folder.id);
        row->setAccessibleName(folder.name);
        row->setFixedHeight(34);
        if (current)
            row->setBackground(paletteRole(&AppPalette::primary), 0.12, 9);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(depth * 18 + 10 + 8, 0, 8, 0);
        line->setSpacing(0);
        if (!node.children.isEmpty()) {
            auto *arrow = new FmTapArea;
            if (look.arrowKeys)
                arrow->setObjectName(QStringLiteral("fm-tree-arrow-") + folder.id);
            arrow->setAccessibleName(open ? QStringLiteral("收起") : QStringLiteral("展开"));
            arrow->setFixedSize(16, 34);
            auto *chevron = new AppIcon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), 16,
                paletteRole(&AppPalette::textTertiary), arrow);
            chevron->setGeometry(0, 9, 16, 16);
            const QString id = folder.id;
            arrow->setOnTap([this, id] {
                if (onToggle)
                    onToggle(id);
            });
            line->addWidget(arrow);
            // The arrow takes its own presses; the row's children otherwise only draw.
            arrow->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        } else {
            line->addSpacing(16);
        }
        line->addSpacing(4);
        auto *icon = new AppIcon(QStringLiteral("folder"), 14,
            folder.redFlag ? paletteRole(&AppPalette::danger) : paletteRole(&AppPalette::primary));
        icon->setFixedSize(14, 14);
        line->addWidget(icon);
        line->addSpacing(6);
        PaletteColor nameColour = folder.redFlag ? paletteRole(&AppPalette::danger)
            : current                            ? paletteRole(&AppPalette::primary)
                                                 : paletteRole(&AppPalette::textSecondary);
        auto *name = new AppText(folder.name, {12, current ? 800 : 600}, nameColour);
        name->setObjectName(look.rowPrefix + folder.id + QStringLiteral("-name"));
        name->setAccessibleName(folder.name);
        line->addWidget(name, 1);
        if (current) {
            auto *check = new AppIcon(QStringLiteral("check"), 15, paletteRole(&AppPalette::primary));
            check->setObjectName(look.rowPrefix + folder.id + QStringLiteral("-check"));
            check->setFixedSize(15, 15);
            line->addWidget(check);
        }
        if (look.dimmed.contains(folder.id))
            row->setOpacity(0.42);
        row->setOnTap([this, folder] {
            if (onRowTap)
                onRowTap(folder);
        });
        _column->addWidget(row);
        _rowIds << folder.id;
        if (open && !node.children.isEmpty())
            addRows(fmSortFolderNodesRedFirst(node.children), depth + 1, expanded, look);
    }
}

// ---- FmTreeSheet --------------------------------------------------------------------------------

QSet<QString> FmTreeSheet::initialExpanded(const QString &currentFolderId, const QList<Folder> &folders)
{
    QSet<QString> expanded {kCabinetRootId.toString()};
    const QHash<QString, Folder> byId = foldersById(folders);
    std::optional<QString> id = currentFolderId;
    for (qsizetype steps = folders.size() + 1; steps > 0 && id && byId.contains(*id); --steps) {
        expanded.insert(*id);
        id = byId.value(*id).parentId;
    }
    return expanded;
}

FmTreeSheet::FmTreeSheet(state::ProviderContainer &container, QString currentFolderId, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, container)
    , _currentId(std::move(currentFolderId))
    , _list(new FmFolderTreeList)
{
    setAttribute(Qt::WA_TranslucentBackground);
    _list->setObjectName(QStringLiteral("fm-tree-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_list);
    _expanded = initialExpanded(_currentId, container.read(foldersProvider).valueOr({}));
    _list->onToggle = [this](const QString &id) {
        if (!_expanded.remove(id))
            _expanded.insert(id);
        redraw();
    };
    _list->onRowTap = [this](const Folder &folder) { ui::closeEnclosingRoute(this, folder.id); };
    _consumer.watch(folderTreeProvider, [this](const QList<FolderNode> &forest) {
        _forest = forest;
        redraw();
    });
}

void FmTreeSheet::redraw()
{
    FmFolderTreeList::Look look;
    look.rowPrefix = QStringLiteral("fm-tree-row-");
    look.arrowKeys = true;
    look.currentId = _currentId;
    _list->setForest(_forest, _expanded, look);
}

// ---- FmMoveSheet --------------------------------------------------------------------------------

FmMoveSheet::FmMoveSheet(
    state::ProviderContainer &container, std::optional<qint64> fileId, std::optional<QString> folderId, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, container)
    , _fileId(fileId)
    , _folderId(std::move(folderId))
    , _expanded {kCabinetRootId.toString()}
    , _list(new FmFolderTreeList)
{
    setAttribute(Qt::WA_TranslucentBackground);
    _list->setObjectName(QStringLiteral("fm-move-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_list);
    _list->onToggle = [this](const QString &id) {
        if (!_expanded.remove(id))
            _expanded.insert(id);
        redraw();
    };
    _list->onRowTap = [this](const Folder &folder) {
        if (_blocked.contains(folder.id)) {
            AppToast::show(this, QStringLiteral("不能移动到自身或其子文件夹内"), {QStringLiteral("block")});
            return;
        }
        ui::closeEnclosingRoute(this, folder.id);
    };
    _consumer.watch(foldersProvider, [this](const auto &folders) {
        _folders = folders.valueOr({});
        redraw();
    });
    _consumer.watch(folderTreeProvider, [this](const QList<FolderNode> &forest) {
        _forest = forest;
        redraw();
    });
}

void FmMoveSheet::redraw()
{
    // Worked out again on every redraw: the folders may change while the sheet is open.
    _blocked.clear();
    if (_folderId && !_fileId)
        for (const QString &id : collectSubtreeIds(*_folderId, _folders))
            _blocked.insert(id);
    FmFolderTreeList::Look look;
    look.rowPrefix = QStringLiteral("fm-move-row-");
    look.dimmed = _blocked;
    _list->setForest(_forest, _expanded, look);
}

// ---- the openers --------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> showFmTreeDrawer(QWidget *context, QString currentFolderId)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return std::nullopt;
    state::ProviderContainer *container = &state::containerOf(context);
    auto shown = dialogs->showBottomSheet(
        QStringLiteral("fm-tree-sheet"),
        [container, currentFolderId]() -> QWidget * {
            auto *content = new FmTreeSheet(*container, currentFolderId);
            return new FmSheetShell(QStringLiteral("选择文件夹"), QStringLiteral("点选切换 · 长按列表中的文件夹可管理"),
                content, kTreeHeightFactor);
        },
        fmSheetOptions(QStringLiteral("fm-tree-sheet-host"), kTreeHeightFactor));
    const QVariant result = co_await shown;
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}

namespace {

QCoro::Task<> moveInto(QPointer<QWidget> host, AppDatabase *db, std::optional<qint64> fileId,
    std::optional<QString> folderId, QString targetId, QString targetName)
{
    CabinetDao &cabinet = db->cabinetDao();
    if (fileId) {
        auto moving = cabinet.moveFile(*fileId, targetId);
        const bool moved = co_await moving;
        if (moved && host)
            AppToast::show(host, QStringLiteral("已移动到「") + targetName + QStringLiteral("」"));
        co_return;
    }
    if (!folderId)
        co_return;
    auto moving = cabinet.moveFolder(*folderId, targetId);
    const bool moved = co_await moving;
    if (!host)
        co_return;
    AppToast::show(host,
        moved ? QStringLiteral("文件夹已移动到「") + targetName + QStringLiteral("」")
              : QStringLiteral("不能移动到自身或其子文件夹内"));
}

} // namespace

QCoro::Task<> showFmMovePicker(QWidget *context, std::optional<qint64> fileId, std::optional<QString> folderId)
{
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs || (!fileId && !folderId))
        co_return;
    QPointer<QWidget> host(context);
    state::ProviderContainer *container = &state::containerOf(context);
    const QString subtitle = fileId ? QStringLiteral("选择目标文件夹") : QStringLiteral("灰显为自身子树，不可选");
    auto shown = dialogs->showBottomSheet(
        QStringLiteral("fm-move-sheet"),
        [container, fileId, folderId, subtitle]() -> QWidget * {
            auto *content = new FmMoveSheet(*container, fileId, folderId);
            auto *shell = new FmSheetShell(QStringLiteral("移动到…"), subtitle, content, kTreeHeightFactor);
            shell->setObjectName(QStringLiteral("fm-move-sheet"));
            return shell;
        },
        fmSheetOptions(QStringLiteral("fm-move-sheet-host"), kTreeHeightFactor));
    const QVariant result = co_await shown;
    if (!result.isValid() || result.isNull())
        co_return;
    const QString targetId = result.toString();
    AppDatabase *db = container->read(dbProvider);
    const QString targetName = folderNameIn(container->read(foldersProvider).valueOr({}), targetId);
    // The picker is done once its sheet has closed; the move and its toast follow on their own.
    async::spawn(moveInto(host, db, fileId, folderId, targetId, targetName), QStringLiteral("[cabinet]"));
}
