// "工作小结": the task's work summary (in a stage card, that stage's) with an in-place editor. The
// text is saved by "保存", when the field loses the focus and 900 ms after the last change; only
// "保存" can clear a summary. An edit always goes to the task and stage it was opened on.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/task_stages.h"
#include "pages/task_detail/detail_inline_text_editor.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class CardTitleDragRow;
class QVBoxLayout;
class SectionCollapseBox;

class TaskWorkSummaryCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = DetailInlineTextEditor::kAutosaveMs;

    TaskWorkSummaryCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent = nullptr);
    // Another task first commits an open edit to the task it was opened on.
    void setTask(const Task &task);

    bool isEditing() const { return _edit.isOpen(); }
    QString shownSummary() const;
    void enterEdit();
    void commit(bool clearAllowed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild();

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;

    DetailTextEditSession _edit;

    CardTitleDragRow *_title;
    class EntryLink *_entry;
    SectionCollapseBox *_collapse;
    QVBoxLayout *_bodyBox;
    QWidget *_bodyContent = nullptr;
};
