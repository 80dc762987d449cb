// The pieces of the phone file manager's view, each made from the values it is given and holding
// no state of its own: the top row, the tool bar, the starred strip, the due card, the staging list,
// the sub-folder chips and the file rows (a lazy column, refreshed by id).
#pragma once

#include "core/db/attachments.h"
#include "core/db/folders.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "core/logic/cabinet/share_in.h"
#include "design_system/glass_container.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "pages/tasks/lazy_column.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class AppText;
class FmDueBadgeChip;
class FmTypeBlock;
namespace ui {
class LongPressRecognizer;
}

QString fmSortModeLabel(FmSortMode mode);

// One file: type block (with a star when starred), name, the added and opened line, the due pill
// and the local-only mark. Refreshing with equal values touches nothing.
class FmFileRow : public GlassContainer
{
    Q_OBJECT
public:
    struct Data
    {
        Attachment file;
        bool showFolder = false;
        QString folderName;
        QDateTime now;
        bool operator==(const Data &) const = default;
    };
    explicit FmFileRow(QWidget *parent = nullptr);
    // False when nothing changed.
    bool setData(const Data &data);
    const Data &data() const { return _data; }
    QString subLine() const;
    std::function<void(const Attachment &)> onTap;
    std::function<void(const Attachment &)> onLongPress;

private:
    Data _data;
    bool _hasData = false;
    QWidget *_area;
    FmTypeBlock *_block;
    QWidget *_starBadge;
    AppText *_name;
    AppText *_sub;
    FmDueBadgeChip *_due;
    QWidget *_localOnly;
    ui::LongPressRecognizer *_longPress;
};

class FmFileList : public LazyColumn
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kGap = 6;
    explicit FmFileList(QWidget *parent = nullptr);
    void setRows(QList<FmFileRow::Data> rows);
    const QList<FmFileRow::Data> &rows() const { return _rows; }
    // How many rows were built and how many refreshed with new values, for tests and benchmarks.
    int created() const { return _created; }
    int refreshed() const { return _refreshed; }
    std::function<void(const Attachment &)> onTap;
    std::function<void(const Attachment &)> onLongPress;

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;

private:
    QList<FmFileRow::Data> _rows;
    int _created = 0;
    int _refreshed = 0;
};

// The breadcrumb pill, the record button and the add button.
class FmTopRow : public QWidget
{
    Q_OBJECT
public:
    explicit FmTopRow(QWidget *parent = nullptr);
    void setPath(const QList<Folder> &breadcrumb, const QString &rootName);
    QString breadcrumbText() const;
    std::function<void()> onBreadcrumbTap, onBreadcrumbLongPress, onRecord, onAdd;

private:
    FmTapArea *_crumb;
    AppText *_text;
};

// The search field and the sort button.
class FmToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit FmToolBar(QWidget *parent = nullptr);
    FmRecordsSearchField *search() const { return _search; }
    void setSortMode(FmSortMode mode);
    QWidget *sortButton() const { return _sort; }
    std::function<void()> onSort;

private:
    FmRecordsSearchField *_search;
    FmTapArea *_sort;
    AppText *_sortLabel;
};

// "常用" and a sideways strip of starred files.
QWidget *fmStarStrip(const QList<Attachment> &starred, std::function<void(const Attachment &)> onTap);

struct FmDueCardActions
{
    std::function<void(const Attachment &)> onDone;
    std::function<void(const Attachment &)> onOpen;
};
// The due card over the whole cabinet: overdue, then soon, with 办结 and 打开 on every row.
QWidget *fmDueCard(const CabinetDueGroups &groups, const QDateTime &now, FmDueCardActions actions);
// The due line of a row of the due card: the date, " · " and the days.
QString fmDueSub(const QDateTime &dueDate, const QDateTime &now);

// "📥 待分配（N）· 微信/系统分享件" and one row per inbox item with its 入库 pill.
QWidget *fmStagingSection(const QList<ShareInItem> &items, std::function<void(const ShareInItem &)> onTakeIn);

// The sideways strip of sub-folder chips, red-flagged ones in the danger colour.
QWidget *fmFolderChips(const QList<FolderNode> &nodes, std::function<void(const Folder &)> onTap,
    std::function<void(const Folder &)> onLongPress);

// A pill in the primary colour with an icon and a label.
FmTapArea *fmPrimaryPill(const QString &key, const QString &icon, const QString &label, int height = 30);
