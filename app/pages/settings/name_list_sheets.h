// The two list sheets of the task editor: "类目管理" (the task categories, "任务" protected, at
// least one kept) and "科室管理" (the departments, any may go). Both add, rename and delete; a
// rename or a deletion saves the list and moves the tasks in one transaction, then asks the sync
// engine to push the list.
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class ListErrorState;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

class NameListManageSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { categories, departments };

    explicit NameListManageSheet(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    bool isBusy() const { return _busy; }

protected:
    bool event(QEvent *event) override;

private:
    void render();
    QString prefix() const;
    QStringList currentList() const;
    void add();
    QCoro::Task<> rename(QString name);
    QCoro::Task<> remove(QString name);
    void push();
    void setBusy(bool busy);

    Kind _kind;
    QStringList _names;
    // The failure of the read of the stored list, in the user's words; empty while it stands.
    QString _failure;
    QList<Task> _tasks;
    bool _busy = false;
    QLineEdit *_field;
    QWidget *_plus;
    QVBoxLayout *_rows;
    QScrollArea *_scroll;
    ListErrorState *_error;
    bool _bound = false;
    state::Consumer _consumer {this};
};

class CategoryManageSheet : public NameListManageSheet
{
    Q_OBJECT
public:
    CategoryManageSheet()
        : NameListManageSheet(Kind::categories)
    {
    }
    // Opens the sheet ("category-manage-sheet"); completes when it closes.
    static QCoro::Task<> show(QWidget *context);
};

class DepartmentManageSheet : public NameListManageSheet
{
    Q_OBJECT
public:
    DepartmentManageSheet()
        : NameListManageSheet(Kind::departments)
    {
    }
    // Opens the sheet ("department-manage-sheet"); completes when it closes.
    static QCoro::Task<> show(QWidget *context);
};
