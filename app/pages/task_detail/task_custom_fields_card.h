// "专项信息": the values of the category's own fields that the edit sheet stored for the task, read
// only, above the reorderable sections. No values, no card at all.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/task_fields.h"

#include "platform/state/consumer.h"

#include <QWidget>

class CardTitleText;
class QVBoxLayout;

// The names in display order: the category's fields present in the values, in the field table's
// order, then every other name in the values' own order.
QStringList customFieldDisplayOrder(const QString &category, const TaskFieldValues &values);

class TaskCustomFieldsCard : public QWidget
{
    Q_OBJECT
public:
    TaskCustomFieldsCard(Task task, bool elevated, QWidget *parent = nullptr);
    void setTask(const Task &task);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void present(const TaskFieldValues &values);

    Task _task;
    bool _elevated;
    state::Consumer _consumer {this};
    bool _bound = false;
    bool _reloaded = false;
    TaskFieldValues _values;
    QWidget *_card = nullptr;
    QVBoxLayout *_box;
};
