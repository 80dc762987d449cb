// The record category sheet: the account's one list of task categories, built-ins included, with
// each category's task count; the user adds, renames and removes categories. Every change writes the
// whole list and asks for a push of "work_categories"; a rename or a removal moves the tasks of the
// category in the same transaction. Each action reads the list from the store when it runs, and the
// writes of all sheets run one after another, so quick actions never lose each other's work. While
// the stored list or the tasks cannot be read, the error view with its retry stands in place of the
// rows and nothing can be added: the built-in list shown instead, with counts of none, would be
// saved over the stored one, and a category with tasks could be removed.
#pragma once

#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class ListErrorState;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace recordsui {
class PillButton;
}

class RecordsCategoryManageSheet : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sheetName = QStringLiteral("records-cat-sheet");

    // Opens the sheet as a bottom sheet over the context's navigator; completes when it closes.
    static QCoro::Task<> show(QWidget *context);

    explicit RecordsCategoryManageSheet(QWidget *parent = nullptr);

    bool isBusy() const { return _busy; }

protected:
    bool event(QEvent *event) override;

private:
    void bind();
    void render();
    QWidget *row(const QString &name, int count);
    int countOf(const QString &name) const;
    void add();
    QCoro::Task<> rename(QString name);
    QCoro::Task<> remove(QString name);
    void refuseRemoval(const QString &name, int count);
    void setBusy(bool busy);

    QStringList _names;
    QList<Task> _tasks;
    QString _categoriesFailure;
    QString _tasksFailure;
    bool _busy = false;
    bool _bound = false;
    QLineEdit *_field = nullptr;
    recordsui::PillButton *_plus = nullptr;
    QScrollArea *_scroll = nullptr;
    ListErrorState *_error = nullptr;
    QVBoxLayout *_rows = nullptr;
    state::Consumer _consumer {this};
};
