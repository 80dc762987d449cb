// The folder tree pane of the desktop file manager: the new-folder button over a scrolling list of
// rows, one per folder of the forest whose ancestors are all expanded, each with its chevron, emoji,
// name and direct count (own files plus child folders). A row keeps its widget while its folder
// stays, so a change repaints rows instead of rebuilding the list.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/cabinet/cabinet_tree.h"

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace fm {

class FmPill;

// One row of the tree, 30 high, keyed "fm-tree-node-" + folder id.
class FolderTreeItem : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        Folder folder;
        int depth = 0;
        bool hasChildren = false;
        bool expanded = false;
        bool selected = false;
        int directCount = 0;
        bool operator==(const Data &) const = default;
    };
    explicit FolderTreeItem(QWidget *parent = nullptr);
    void setData(const Data &data);
    const Data &data() const { return _data; }
    // The emoji the row shows.
    QString emoji() const;
    QColor nameColor() const;
    int nameWeight() const { return _data.selected ? 700 : 600; }
    // The chevron's turn in degrees, 0 collapsed and 90 expanded once the turn has run.
    double chevronTurn() const { return _turn; }
    // Where the chevron takes clicks, in the row's coordinates.
    QRect chevronRect() const;

Q_SIGNALS:
    void chevronClicked();
    void rowClicked();
    void contextRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    Data _data;
    bool _hasData = false;
    double _turn = 0;
    QVariantAnimation *_anim;
};

class FolderTreePane : public QWidget
{
    Q_OBJECT
public:
    explicit FolderTreePane(state::ProviderContainer &scope, QWidget *parent = nullptr);

private:
    void rebuild();
    void onChevron(const QString &id);
    void onRow(const QString &id);
    void onContext(const QString &id, QPoint globalPos);

    state::Consumer _consumer;
    QList<Folder> _folders;
    std::optional<QList<Attachment>> _files;
    QString _selected;
    QStringList _expanded;
    FmPill *_newButton = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    QHash<QString, FolderTreeItem *> _items;
    QString _selectedName;
};

} // namespace fm
