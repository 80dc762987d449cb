/*
 * Flattens the folder forest into a list of rows and turns clicks on them into changes of the
 * providers. Data runs one way: four watched providers (folders, files, selected folder, expanded
 * folders) fill the pane's fields, and a change in one of them reruns rebuild(), which works out
 * the visible rows and hands each its data. A click goes the other way, as a signal from the row
 * to the pane, which toggles, selects or opens a menu without touching the row itself. Rows are
 * matched by folder id between rebuilds, so a chevron can animate from its old state to its new
 * one.
 */
#include "pages/file_manager/fm_tree.h"

#include "design_system/app_fonts.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_folder_actions.h"
#include "pages/file_manager/fm_view.h"
#include "pages/file_manager/fm_widgets.h"
#include "providers/cabinet_providers.h"

#include "platform/async/spawn.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace fm {

namespace {
const QString kTag = QStringLiteral("[cabinet]");
constexpr int kRowH = 30;
} // namespace

// ---- a row ---------------------------------------------------------------------------------------

FolderTreeItem::FolderTreeItem(QWidget *parent)
    : QWidget(parent)
    , _anim(new QVariantAnimation(this))
{
    setFixedHeight(kRowH);
    setCursor(Qt::PointingHandCursor);
    _anim->setDuration(150);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _turn = v.toDouble();
        update();
    });
}

void FolderTreeItem::setData(const Data &data)
{
    // rebuild() sends data to every visible row on every change, so rows whose data is equal stop
    // here and are not repainted.
    if (_hasData && data == _data)
        return;
    // Both flags compare with the old state, so they must be taken before _data and _hasData are
    // overwritten.
    const bool turnChanged = !_hasData || data.expanded != _data.expanded;
    const bool first = !_hasData;
    _data = data;
    _hasData = true;
    setObjectName(QStringLiteral("fm-tree-node-") + data.folder.id);
    setAccessibleName(data.folder.name + (data.directCount > 0 ? QLatin1Char(' ') + QString::number(data.directCount) : QString()));
    if (turnChanged) {
        const double target = data.expanded ? 90 : 0;
        // A row that has just appeared takes its angle at once; only a later change of expanded is
        // animated.
        if (first) {
            _turn = target;
        } else {
            // The turn starts from the current angle, not from 0 or 90. Collapsing a row whose
            // chevron has only reached 40 degrees runs 40 to 0 without a jump.
            _anim->stop();
            _anim->setStartValue(_turn);
            _anim->setEndValue(target);
            _anim->start();
        }
    }
    update();
}

QString FolderTreeItem::emoji() const
{
    if (isCabinetRoot(_data.folder.id))
        return QStringLiteral("🗄️");
    // directCount covers files and child folders together, so a folder holding only sub-folders
    // does not count as empty.
    return _data.directCount == 0 ? QStringLiteral("📂") : QStringLiteral("📁");
}

QColor FolderTreeItem::nameColor() const
{
    const AppPalette &p = PaletteContextExt::palette(this);
    // The red flag wins over selection: a flagged row keeps the danger colour when selected, and
    // only its background and weight show the selection.
    if (_data.folder.redFlag)
        return p.danger;
    return _data.selected ? p.primary : p.textSecondary;
}

QRect FolderTreeItem::chevronRect() const
{
    // The same indent as in paintEvent(), and the two must stay in step. At depth 2 the glyph
    // starts at x = 32 and is 14 wide, while the click area runs from 30 for 18 pixels over the
    // full row height, a little wider than the drawing.
    const int x = 14 * _data.depth + 4;
    return QRect(x - 2, 0, 18, height());
}

void FolderTreeItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &pal = PaletteContextExt::palette(this);
    if (_data.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(pal.primary, 0.13));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    double x = 14 * _data.depth + 4;
    // The chevron, a quarter turn clockwise while open; faint without sub-folders.
    p.save();
    // The origin moves to the chevron's centre so that it turns on the spot. The save and restore
    // around it keep the rotation away from the text drawn next.
    p.translate(x + 7, height() / 2.0);
    p.rotate(_turn);
    MaterialIcons::paint(p, QStringLiteral("expand_more"), QRectF(-7, -7, 14, 14), 14,
        withOpacity(pal.textTertiary, _data.hasChildren ? 1.0 : 0.35));
    p.restore();
    x += 14 + 4;
    p.setFont(appfonts::textFont(13));
    p.setPen(pal.textPrimary);
    p.drawText(QRectF(x, 0, 22, height()), Qt::AlignVCenter | Qt::AlignLeft, emoji());
    x += 22;
    QString count;
    double countW = 0;
    QFont countFont = appfonts::textFont(10.5, 500);
    if (_data.directCount > 0) {
        count = QString::number(_data.directCount);
        // The 8 extra pixels are the count's margin. Without a count countW stays 0 and the name
        // gets that room.
        countW = QFontMetricsF(countFont).horizontalAdvance(count) + 8;
    }
    QFont nameFont = appfonts::textFont(12.5, nameWeight());
    p.setFont(nameFont);
    p.setPen(nameColor());
    // The name takes what is left and is elided to it. In a row 240 wide at depth 1, x is 18, then
    // 36 after the chevron and 58 after the emoji; with countW = 15 the name gets 240 - 58 - 15 -
    // 6 = 161.
    const double nameW = width() - x - countW - 6;
    p.drawText(QRectF(x, 0, nameW, height()), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(nameFont).elidedText(_data.folder.name, Qt::ElideRight, nameW));
    if (!count.isEmpty()) {
        p.setFont(countFont);
        p.setPen(pal.textTertiary);
        p.drawText(QRectF(width() - countW - 2, 0, countW - 4, height()), Qt::AlignVCenter | Qt::AlignRight, count);
    }
}

void FolderTreeItem::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores presses by default, and an ignored press passes to the parent along with its
    // release. Accepting it here is what brings the release to this row.
    event->accept();
}

void FolderTreeItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and let go outside does nothing, as with an ordinary
    // button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // On a row without sub-folders the chevron is only decoration, so a click there counts as a
    // click on the row.
    if (_data.hasChildren && chevronRect().contains(event->position().toPoint()))
        Q_EMIT chevronClicked();
    else
        Q_EMIT rowClicked();
}

void FolderTreeItem::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT contextRequested(event->globalPos());
    event->accept();
}

// ---- the pane ------------------------------------------------------------------------------------

FolderTreePane::FolderTreePane(state::ProviderContainer &scope, QWidget *parent)
    : QWidget(parent)
    , _consumer(this, scope)
{
    setObjectName(QStringLiteral("fm-tree-pane"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(8);
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::primary);
    look.bg = tint(&AppPalette::primary, 0.10);
    look.fontSize = 12.5;
    look.weight = 700;
    look.iconSize = 15;
    look.height = 30;
    _newButton = new FmPill(QStringLiteral("新建子文件夹"), QStringLiteral("add"), look);
    _newButton->setObjectName(QStringLiteral("fm-tree-new-btn"));
    _newButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col->addWidget(_newButton);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("fm-tree-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(1);
    // The stretch stays last and pushes the rows to the top. rebuild() inserts rows by index
    // before it.
    _rows->addStretch(1);
    _scroll->setWidget(_list);
    col->addWidget(_scroll, 1);

    QPointer<FolderTreePane> self(this);
    // The selection is read at the moment of the click, so the button follows the row chosen last.
    connect(_newButton, &QAbstractButton::clicked, this, [self] {
        if (self)
            async::spawn(createSubFolder(self, self->_selected, self->_selectedName), kTag);
    });

    _consumer.watch(foldersProvider, [this](const state::AsyncValue<QList<Folder>> &v) {
        _folders = v.valueOr({});
        rebuild();
    });
    _consumer.watch(cabinetFilesProvider, [this](const state::AsyncValue<QList<Attachment>> &v) {
        // Kept as an optional, so rebuild() can tell files that are not there yet from an empty
        // list.
        _files = v.optionalValue();
        rebuild();
    });
    _consumer.watch(fmSelectedFolderProvider, [this](const QString &id) {
        _selected = id;
        rebuild();
    });
    _consumer.watch(fmExpandedFoldersProvider, [this](const QStringList &ids) {
        _expanded = ids;
        rebuild();
    });
}

void FolderTreePane::rebuild()
{
    const QHash<QString, Folder> byId = foldersById(_folders);
    // Direct counts: own files (strays on the root) plus child folders.
    QHash<QString, int> counts;
    if (_files) {
        for (const Attachment &a : *_files) {
            // A file without a folder, or whose folder id matches no row, is counted on the root,
            // so it still shows up somewhere.
            const QString where = a.folderId && byId.contains(*a.folderId) ? *a.folderId : kCabinetRootId.toString();
            ++counts[where];
        }
    }
    // Child folders add to the same counter as files: a folder with 3 files and 2 sub-folders
    // shows 5.
    for (const Folder &f : _folders) {
        if (f.parentId && !f.parentId->isEmpty())
            ++counts[*f.parentId];
    }
    // Looked up again on each rebuild, so that a rename of the selected folder reaches the
    // new-folder button.
    _selectedName = folderDisplayName(_selected, _folders);

    QList<FolderTreeItem::Data> visible;
    // A std::function rather than auto, because the lambda calls itself by name. It lists a folder
    // before its children, which gives the top-to-bottom order of the rows.
    const std::function<void(const QList<FolderNode> &, int)> walk = [&](const QList<FolderNode> &nodes, int depth) {
        for (const FolderNode &n : nodes) {
            FolderTreeItem::Data d;
            d.folder = n.folder;
            d.depth = depth;
            d.hasChildren = !n.children.isEmpty();
            d.expanded = _expanded.contains(n.folder.id);
            d.selected = n.folder.id == _selected;
            d.directCount = counts.value(n.folder.id);
            visible.append(d);
            // A collapsed folder cuts off its whole subtree, even where folders inside it are
            // still in _expanded. Their ids are left alone, so opening the parent again shows them
            // open as before.
            if (d.expanded)
                walk(n.children, depth + 1);
        }
    };
    walk(buildFolderForest(_folders), 0);

    QHash<QString, FolderTreeItem *> keep;
    QList<FolderTreeItem *> order;
    for (const FolderTreeItem::Data &d : visible) {
        // take() removes the row from _items as it is reused. What remains there after the loop is
        // exactly the rows that are no longer visible, so the retiring loop must run before _items
        // is replaced by keep.
        FolderTreeItem *item = _items.take(d.folder.id);
        if (!item) {
            item = new FolderTreeItem(_list);
            // The handlers hold their own copy of the id, as d lives only for this pass of the
            // loop while the row may outlast many rebuilds.
            const QString id = d.folder.id;
            connect(item, &FolderTreeItem::chevronClicked, this, [this, id] { onChevron(id); });
            connect(item, &FolderTreeItem::rowClicked, this, [this, id] { onRow(id); });
            connect(item, &FolderTreeItem::contextRequested, this, [this, id](QPoint g) { onContext(id, g); });
        }
        item->setData(d);
        keep.insert(d.folder.id, item);
        order.append(item);
    }
    for (FolderTreeItem *gone : std::as_const(_items))
        retire(gone);
    _items = keep;
    // Re-seat the rows in order (moving a widget within a layout is cheap; nothing is rebuilt).
    for (int i = 0; i < order.size(); ++i) {
        // Positions before i are already right, so only rows out of place are moved. Going from A,
        // B to A, X, B, the new X is at -1 and goes in at 1; B is then found at 2 and stays put.
        const int at = _rows->indexOf(order[i]);
        if (at != i) {
            if (at >= 0)
                _rows->removeWidget(order[i]);
            _rows->insertWidget(i, order[i]);
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        order[i]->show();
    }
}

void FolderTreePane::onChevron(const QString &id)
{
    // Only the provider changes here; the watcher on it runs rebuild(), which turns the chevron.
    _consumer.read(fmExpandedFoldersProvider.notifier()).toggle(id);
}

void FolderTreePane::onRow(const QString &id)
{
    // A row with sub-folders both toggles and becomes selected on one click, while a leaf is only
    // selected. The chevron is the way to toggle without selecting.
    FolderTreeItem *item = _items.value(id);
    if (item && item->data().hasChildren)
        _consumer.read(fmExpandedFoldersProvider.notifier()).toggle(id);
    fmSelectFolder(_consumer.container(), id, foldersById(_folders));
}

void FolderTreePane::onContext(const QString &id, QPoint globalPos)
{
    const QHash<QString, Folder> byId = foldersById(_folders);
    // The id was captured when the row was made, so it is checked against the current folders and
    // no menu opens for one that is gone.
    if (!byId.contains(id))
        return;
    async::spawn(showFolderContextMenu(this, byId.value(id), globalPos), kTag);
}

} // namespace fm
