// The read-only preview of a task in the recycle bin: its heading, remark, checklist, attachments,
// notified units and work summary, so the user can decide between restoring and deleting for good
// (both done on the list). Only the back button reacts to taps.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"

#include "platform/state/consumer.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class GlassContainer;
class QScrollArea;
class QStackedLayout;

// The checklist, one line per item with its circle, number and text; "（无子任务）" when empty.
class RecyclePreviewChecklist : public QWidget
{
    Q_OBJECT
public:
    explicit RecyclePreviewChecklist(const Task &task, QWidget *parent = nullptr);
};

// The partner units, one line each; "（无通知单位）" when none.
class RecyclePreviewPartners : public QWidget
{
    Q_OBJECT
public:
    explicit RecyclePreviewPartners(const Task &task, QWidget *parent = nullptr);
};

class RecycleBinPreviewPage : public QWidget
{
    Q_OBJECT
public:
    explicit RecycleBinPreviewPage(qint64 taskId, QWidget *parent = nullptr);

    qint64 taskId() const { return _taskId; }
    bool showsTask() const { return _task.has_value(); }

    // A frosted card: the title line with its span, 6 px, the body.
    static GlassContainer *previewCard(QWidget *body, const QString &title, const QString &span = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void render();

    qint64 _taskId;
    state::Consumer _consumer {this};
    bool _bound = false;
    // None until the query answers with a task.
    std::optional<Task> _task;
    QList<Attachment> _attachments;
    QDateTime _now;
    QStackedLayout *_stack = nullptr;
    // Whether the task's query has answered once; until then the page shows only its background.
    bool _answered = false;
    bool _watchingFiles = false;
    QWidget *_absent = nullptr;
    QWidget *_absentText = nullptr;
    QScrollArea *_scroll = nullptr;
};
