// The "备注与附件" section of a task's detail: the remark and the files kept as evidence of the work,
// with the four ways to add one (camera, gallery, file, text recognition). In a task with stages each
// stage page has its own card, which shows the attachments that count for its stage. The card keeps
// no copy of the files: it follows the watched attachment rows and stage record, and the thumbnails
// are updated by attachment id.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/task_stages.h"

#include "platform/state/consumer.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppText;
class CardTitleDragRow;
class QLayout;
class QVBoxLayout;
class RemarkBlock;
class SectionCollapseBox;

// The attachments a card shows: without a stage id or a record all of them, else those whose stage
// (the bound stage when it still exists, else the first) is the card's.
QList<Attachment> evidenceAttachmentsFor(
    const QList<Attachment> &all, const std::optional<TaskStageRecord> &record, const std::optional<QString> &stageId);
// The toast after a file was added: the collection text for an outdoor task and a source other than
// "file", else "已添加附件（" + the source's label + "）".
QString evidenceAddedToast(bool outdoor, const QString &source, qint64 taskId);

class TaskEvidenceCard : public QWidget
{
    Q_OBJECT
public:
    TaskEvidenceCard(Task task, bool elevated, std::optional<QString> stageId, QWidget *parent = nullptr);

    void setTask(const Task &task);
    const Task &task() const { return _task; }
    const std::optional<QString> &stageId() const { return _stageId; }
    // The attachments as last shown.
    const QList<Attachment> &shownAttachments() const { return _shown; }
    RemarkBlock *remarkBlock() const { return _remark; }

    // "camera", "gallery" or "file": one attachment from that source.
    QCoro::Task<> pick(QString source);
    // After the "删除附件" question: row, stage binding, then the local file.
    QCoro::Task<> deleteAttachment(Attachment attachment);
    QCoro::Task<> openOcr();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void refresh();
    void refreshOutdoor();
    void refreshThumbs();

    Task _task;
    bool _elevated;
    std::optional<QString> _stageId;
    state::Consumer _consumer {this};
    bool _bound = false;
    std::optional<TaskStageRecord> _record;
    QList<Attachment> _all;
    QList<Attachment> _shown;
    std::optional<QString> _token;

    CardTitleDragRow *_title;
    SectionCollapseBox *_collapse;
    QWidget *_outdoorHost;
    QWidget *_outdoor = nullptr;
    bool _outdoorShown = false;
    RemarkBlock *_remark;
    QWidget *_empty;
    AppText *_emptyText;
    QWidget *_thumbsHost;
    QLayout *_thumbs;
    QWidget *_hint;
    QHash<qint64, QWidget *> _thumbById;
    QHash<qint64, Attachment> _thumbRow;
    std::optional<QString> _thumbToken;
};
