// The recycle bin: the tasks deleted in the last 30 days, newest deletion first, each with the days
// it is still kept, a restore and a delete-for-good action and, on its text, the read-only preview.
// Opening the page purges what has lain there longer than 30 days.
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppText;
class ListErrorState;
class QScrollArea;
class QVBoxLayout;
class RecycleBinList;

// A pill filled with its colour at 10 % and bordered with it at 35 %: a 13-px icon and the label.
class RecycleActionPill : public QAbstractButton
{
    Q_OBJECT
public:
    RecycleActionPill(QString label, QString icon, bool danger, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    bool _danger;
};

// One task of the bin: the tappable name and meta line, then the two action pills.
class RecycleBinRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    // On a narrow window the two pills stand one above the other, so the meta line keeps its room.
    static constexpr int kNarrowHeight = 78;
    static constexpr int kNarrowWidth = 480;
    static constexpr int kGap = 7;

    RecycleBinRow(Task task, QDateTime now, std::function<void(const Task &)> onRestore,
        std::function<void(const Task &)> onPurge, std::function<void(qint64)> onPreview, QWidget *parent = nullptr);
    // Touches only what changed.
    void setTask(const Task &task, const QDateTime &now);
    const Task &task() const { return _task; }
    QString metaText() const;
    // Whether the meta line is drawn in the danger colour.
    bool metaUrgent() const { return _urgent; }
    void setNarrow(bool narrow);

private:
    Task _task;
    QDateTime _now;
    bool _urgent = false;
    QAbstractButton *_entry;
    class QBoxLayout *_pills = nullptr;
    bool _narrow = false;
    AppText *_name;
    AppText *_meta;
};

class RecycleBinPage : public QWidget
{
    Q_OBJECT
public:
    explicit RecycleBinPage(QWidget *parent = nullptr);
    ~RecycleBinPage() override;

    const QList<Task> &tasks() const { return _tasks; }
    RecycleBinList *list() const { return _list; }

    QCoro::Task<> restore(Task task);
    QCoro::Task<> purge(Task task);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showTasks(const QList<Task> &tasks, const QDateTime &now);
    void openPreview(qint64 id);

    state::Consumer _consumer {this};
    bool _bound = false;
    QList<Task> _tasks;
    QDateTime _now;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_header = nullptr;
    QString _headerText;
    QWidget *_empty = nullptr;
    ListErrorState *_error = nullptr;
    // Why the bin could not be read; empty while it reads.
    QString _failure;
    RecycleBinList *_list = nullptr;
};
