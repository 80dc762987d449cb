// The two table views of the desktop file list: a frosted card with the header row and one row per
// visible file, the rows built lazily (only those in reach of the scrolling view exist) and updated
// in place by file id. A row is one painted widget plus its star button.
#pragma once

#include "core/db/attachments.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "pages/tasks/lazy_column.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QWidget>

#include <optional>

namespace fm {

class FileRowsColumn;

// The fixed columns after the name: header label, note, width.
struct TableColumn
{
    QString label;
    QString note;
    int width;
};
QList<TableColumn> tableColumns(bool indexLayout);

class StarButton : public QAbstractButton
{
    Q_OBJECT
public:
    StarButton(qint64 id, int size, bool disc, QWidget *parent = nullptr);
    void setStarred(bool starred);
    bool starred() const { return _starred; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _size;
    bool _disc;
    bool _starred = false;
};

class FileTableRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    struct Data
    {
        Attachment file;
        QDateTime now;
        bool indexLayout = false;
        bool divider = false;
        bool selected = false;
        bool operator==(const Data &) const = default;
    };
    explicit FileTableRow(QWidget *parent = nullptr);
    void setData(const Data &data);
    const Data &data() const { return _data; }

    // What the row shows, for accessibility and tests: the fixed cells, the due badge, the pills.
    QStringList cellTexts() const { return _cells; }
    const std::optional<FmDueBadge> &dueBadge() const { return _badge; }
    QStringList tagPills() const { return _tagPills; }
    QString tagMore() const { return _tagMore; }
    bool highlighted() const { return _data.selected; }
    int nameWeight() const { return _data.selected ? 800 : 600; }

Q_SIGNALS:
    void clicked();
    void contextRequested(QPoint globalPos);
    void starClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Data _data;
    bool _has = false;
    StarButton *_star;
    QString _ext;
    QStringList _cells;
    std::optional<FmDueBadge> _badge;
    QStringList _tagPills;
    QString _tagMore;
};

// The rows of a table, built lazily.
class FileRowsColumn : public LazyColumn
{
    Q_OBJECT
public:
    explicit FileRowsColumn(QWidget *parent = nullptr);
    void setRows(const QList<Attachment> &files, const QDateTime &now, bool indexLayout, std::optional<qint64> selected);
    const QList<Attachment> &files() const { return _files; }

Q_SIGNALS:
    void rowClicked(const Attachment &file);
    void rowContext(const Attachment &file, QPoint globalPos);
    void starClicked(const Attachment &file);

protected:
    QWidget *createEntry(int index) override;
    void updateEntry(QWidget *widget, int index) override;

private:
    FileTableRow::Data dataAt(int index) const;

    QList<Attachment> _files;
    QDateTime _now;
    bool _index = false;
    std::optional<qint64> _selected;
};

// The card with the header ("fm-table-header-" + basic or index) over the rows; keyed
// "fm-table-basic" or "fm-table-index".
class FilesTable : public QWidget
{
    Q_OBJECT
public:
    FilesTable(bool indexLayout, QWidget *parent = nullptr);
    bool indexLayout() const { return _index; }
    FileRowsColumn *rows() const { return _rows; }

private:
    bool _index;
    FileRowsColumn *_rows;
};

} // namespace fm
