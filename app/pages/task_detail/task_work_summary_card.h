// "工作小结": the task's work summary (in a stage card, that stage's) with an in-place editor. The
// text is saved by "保存", when the field loses the focus and 900 ms after the last change; only
// "保存" can clear a summary. An edit always goes to the task and stage it was opened on.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/task_stages.h"

#include "platform/async/stream.h"
#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class CardTitleDragRow;
#include <QPlainTextEdit>
class QVBoxLayout;
class SectionCollapseBox;

class TaskWorkSummaryCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 900;

    TaskWorkSummaryCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent = nullptr);
    ~TaskWorkSummaryCard() override;
    // Another task first commits an open edit to the task it was opened on.
    void setTask(const Task &task);

    bool isEditing() const { return _editing; }
    QString shownSummary() const;
    void enterEdit();
    void commit(bool clearAllowed);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void rebuild();
    void onChanged();
    QCoro::Task<> write(qint64 taskId, std::optional<QString> stageId, QString text);

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;

    bool _editing = false;
    qint64 _editTaskId = 0;
    QString _editShown; // the shown summary when the edit started, for a commit after a swap
    QPointer<QPlainTextEdit> _field;
    async::Subscription _autosave;

    CardTitleDragRow *_title;
    class EntryLink *_entry;
    SectionCollapseBox *_collapse;
    QVBoxLayout *_bodyBox;
    QWidget *_bodyContent = nullptr;
};
