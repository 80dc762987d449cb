// The task's name at the top of its header card. In the desktop pane (editable) a double tap opens
// an in-place editor with a save button; saving stores a trimmed, non-empty, changed name. Neither
// focus loss nor Escape ends the editor. On the phone page the name is plain text.
#pragma once

#include "core/db/tasks.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppText;
#include <QLineEdit>
class QVBoxLayout;

class DetailTitleText : public QWidget
{
    Q_OBJECT
public:
    DetailTitleText(Task task, bool editable, QWidget *parent = nullptr);

    // A new row of the same task updates the text; another task drops an open edit unsaved, so it
    // never lands on the task now shown.
    void setTask(const Task &task);
    bool isEditing() const { return _editing; }
    void enterEditing();
    void commit();

private:
    QCoro::Task<> save(qint64 taskId, QString name);
    void rebuild();

    Task _task;
    bool _editable;
    bool _editing = false;
    qint64 _editTaskId = 0;
    QVBoxLayout *_box;
    AppText *_text = nullptr;
    QWidget *_dbl = nullptr;
    QWidget *_inline = nullptr;
    QPointer<QLineEdit> _field;
};
