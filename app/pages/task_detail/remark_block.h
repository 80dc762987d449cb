// The remark ("备注") inside the evidence card: the task's remark (in a stage card, that stage's) as
// text, turned into a field by a double tap. The edit is saved by "保存", when the field loses the
// focus and 900 ms after the last keystroke; only "保存" can clear a remark. An edit always goes to
// the task and stage it was opened on.
#pragma once

#include "core/db/tasks.h"
#include "core/logic/task_stages.h"

#include "platform/async/stream.h"
#include "platform/state/consumer.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

class RemarkBlock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 900;

    RemarkBlock(Task task, std::optional<QString> stageId, QWidget *parent = nullptr);
    ~RemarkBlock() override;
    // Another task first commits an open edit to the task it was opened on.
    void setTask(const Task &task);

    bool isEditing() const { return _editing; }
    // The remark as shown now (the stage's, or the task's by the stage rules).
    QString shownRemark() const;
    void enterEdit();
    void commit(bool explicitSave);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bind();
    void rebuild();
    void onChanged();
    void fitField();
    QCoro::Task<> write(qint64 taskId, std::optional<QString> stageId, QString text);

    Task _task;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;

    bool _editing = false;
    qint64 _editTaskId = 0;
    QString _editShown; // the remark when the edit started, for a commit after a swap
    QPointer<QPlainTextEdit> _field;
    async::Subscription _autosave;

    QVBoxLayout *_box;
    QWidget *_content = nullptr;
    QString _builtText; // what the display mode shows, so an equal update rebuilds nothing
};
