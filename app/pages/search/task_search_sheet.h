// The global search: a bottom sheet that finds tasks and file-cabinet files by one typed text and
// leads to the detail of what is tapped. The phone task list opens it from its search button.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppText;
class LazyColumn;
class ListErrorState;
class QLineEdit;
class QScrollArea;
class SearchResultColumn;

// Shows the sheet ("global-search-sheet") over the navigator of context; completes when it closes.
QCoro::Task<> showTaskSearchSheet(QWidget *context);

// One task row: state bar, name, due or done line with the remark, state pill, chevron.
class SearchTaskTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    SearchTaskTile(const Task &task, const QDateTime &now, std::function<void()> onTap, QWidget *parent = nullptr);
    void setTask(const Task &task, const QDateTime &now);
    // The second line as shown ("截止 …", "办结 03-17 · 备注").
    QString subtitle() const { return _subtitle; }
    QString pillText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Task _task;
    QString _subtitle;
    std::function<void()> _onTap;
};

// One file row: image or file tile, bold name, "文件柜 · 03-17 · 标签 / 标签", chevron.
class SearchFileTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    SearchFileTile(const Attachment &file, std::function<void()> onTap, QWidget *parent = nullptr);
    void setFile(const Attachment &file);
    QString subtitle() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Attachment _file;
    QString _subtitle;
    std::function<void()> _onTap;
};

class TaskSearchSheet : public QWidget
{
    Q_OBJECT
public:
    explicit TaskSearchSheet(QWidget *parent = nullptr);

    QString query() const { return _query; }
    const QList<Task> &taskHits() const { return _taskHits; }
    const QList<Attachment> &fileHits() const { return _fileHits; }
    LazyColumn *column() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    // Shows the error view in place of the results when a read failed; says whether it did.
    bool showReadFailure();
    void openDetail(const Task &task);
    void openFile(const Attachment &file);

    state::Consumer _consumer {this};
    QString _query;
    QList<Task> _tasks;
    QList<Attachment> _attachments;
    // The failure of a read, in the user's words; empty while both reads stand.
    QString _failure;
    QDateTime _now;
    QList<Task> _taskHits;
    QList<Attachment> _fileHits;
    bool _started = false;

    AppText *_total = nullptr;
    QLineEdit *_field = nullptr;
    QWidget *_fieldPill = nullptr;
    QScrollArea *_scroll = nullptr;
    SearchResultColumn *_column = nullptr;
    AppText *_hint = nullptr;
    QWidget *_empty = nullptr;
    AppText *_emptyText = nullptr;
    ListErrorState *_error = nullptr;

    friend class SearchResultColumn;
};
