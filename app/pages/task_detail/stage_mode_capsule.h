// The switch between a single stage and several in a task's header: "单" and "多" in one capsule.
// Going to several stages creates the first stage; going back is refused with a shake while stages
// after the first still hold content.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/task_stages.h"

#include "platform/state/consumer.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

class StageModeCapsule : public QWidget
{
    Q_OBJECT
public:
    explicit StageModeCapsule(Task task, QWidget *parent = nullptr);
    void setTask(const Task &task);

    bool isMulti() const { return _record.has_value(); }
    // The horizontal shake offset now (px) and whether the shake runs.
    double shakeOffset() const { return _shakeOffset; }
    bool isShaking() const;
    // The offset of the 350-ms shake at progress t (0 … 1, before easing): 0 → −5 → 5 → 0.
    static double shakeOffsetAt(double t);

    QCoro::Task<> pick(bool multi);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void layoutSegments();

    Task _task;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;
    QList<Attachment> _attachments;
    QWidget *_single;
    QWidget *_multi;
    QVariantAnimation *_shake;
    double _shakeOffset = 0;
    bool _picking = false;
};
