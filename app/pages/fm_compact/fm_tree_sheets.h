// The two sheets of the phone file manager that list the folder tree: the tree drawer, which picks
// the folder to browse, and the move picker, which picks where a file or a folder goes. Both list
// the forest as indented rows that open and close branch by branch, red-flagged children first, and
// both follow the folder list while they are open. Neither keeps its open branches once closed.
#pragma once

#include "core/db/folders.h"
#include "core/logic/cabinet/cabinet_tree.h"

#include "platform/state/consumer.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

// The indented rows of a folder forest. Rows are "<prefix><id>"; arrows "fm-tree-arrow-<id>" when
// arrowKeys is set.
class FmFolderTreeList : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString rowPrefix;
        bool arrowKeys = false;
        std::optional<QString> currentId; // highlighted and checked
        QSet<QString> dimmed; // drawn at 42 %
    };
    explicit FmFolderTreeList(QWidget *parent = nullptr);
    void setForest(const QList<FolderNode> &forest, const QSet<QString> &expanded, Look look);
    std::function<void(const Folder &)> onRowTap;
    std::function<void(const QString &)> onToggle;
    // The ids of the rows shown, top to bottom.
    const QStringList &rowIds() const { return _rowIds; }

private:
    void addRows(const QList<FolderNode> &nodes, int depth, const QSet<QString> &expanded, const Look &look);

    QVBoxLayout *_column;
    QStringList _rowIds;
};

// The content of the tree drawer; closes its route with the tapped folder's id.
class FmTreeSheet : public QWidget
{
    Q_OBJECT
public:
    // The expanded set is made here, once, from the folders of this moment: the root, the current
    // folder and its ancestors (at most folders + 1 steps, so a loop ends).
    FmTreeSheet(state::ProviderContainer &container, QString currentFolderId, QWidget *parent = nullptr);
    const QSet<QString> &expanded() const { return _expanded; }
    FmFolderTreeList *list() const { return _list; }
    static QSet<QString> initialExpanded(const QString &currentFolderId, const QList<Folder> &folders);

private:
    void redraw();

    state::Consumer _consumer;
    QString _currentId;
    QSet<QString> _expanded;
    QList<FolderNode> _forest;
    FmFolderTreeList *_list;
};

// The content of the move picker; closes its route with the chosen target's id. A tap on the moved
// folder's own subtree only shows a toast on the sheet.
class FmMoveSheet : public QWidget
{
    Q_OBJECT
public:
    FmMoveSheet(state::ProviderContainer &container, std::optional<qint64> fileId, std::optional<QString> folderId,
        QWidget *parent = nullptr);
    const QSet<QString> &expanded() const { return _expanded; }
    const QSet<QString> &blocked() const { return _blocked; }
    FmFolderTreeList *list() const { return _list; }

private:
    void redraw();

    state::Consumer _consumer;
    std::optional<qint64> _fileId;
    std::optional<QString> _folderId;
    QSet<QString> _expanded;
    QSet<QString> _blocked;
    QList<FolderNode> _forest;
    QList<Folder> _folders;
    FmFolderTreeList *_list;
};

// Opens the tree drawer over the context; the tapped folder's id, or none when dismissed.
QCoro::Task<std::optional<QString>> showFmTreeDrawer(QWidget *context, QString currentFolderId);
// Opens the move picker for one file or one folder; completes when the sheet closes. The move runs
// after that, on its own; its toast goes to the context while it is still shown.
QCoro::Task<> showFmMovePicker(QWidget *context, std::optional<qint64> fileId, std::optional<QString> folderId);
