// The remark ("备注") inside the evidence card: the task's remark (in a stage card, that stage's) as
// text, turned into a field by a double tap. The edit is saved by "保存", when the field loses the
// focus and 900 ms after the last keystroke; only "保存" can clear a remark. An edit always goes to
// the task and stage it was opened on.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/tasks/task_stages.h"
#include "pages/task_detail/detail_inline_text_editor.h"

#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

class RemarkBlock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = DetailInlineTextEditor::kAutosaveMs;

    RemarkBlock(Task task, std::optional<QString> stageId, QWidget *parent = nullptr);
    // Another task first commits an open edit to the task it was opened on.
    void setTask(const Task &task);

    bool isEditing() const { return _edit.isOpen(); }
    // The remark as shown now (the stage's, or the task's by the stage rules).
    QString shownRemark() const;
    void enterEdit();
    void commit(bool explicitSave);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void rebuild();
    void fitField();

    Task _task;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;

    DetailTextEditSession _edit;

    QVBoxLayout *_box;
    QWidget *_content = nullptr;
    QString _builtText; // what the display mode shows, so an equal update rebuilds nothing
};
