// The event card: a white portrait card summing up one task, captured as a PNG at three times its
// size (a 360-wide card gives 1080 pixels across) to be saved or handed to the share sheet.
#pragma once

#include "core/db/attachments.h"
#include "core/db/tasks.h"
#include "core/logic/tasks/task_fields.h"
#include "core/models/checklist_item.h"
#include "core/upload/attachment_upload.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct EventShareCardData
{
    QString title;
    QString category;
    TaskStatus status {};
    QString code;
    QDateTime assignedAt;
    QDateTime deadline;
    QStringList partnerNames;
    QString remark;
    QList<TaskFieldEntry> fieldEntries;
    QList<AttachmentImageSource> images;
    QList<QList<AttachmentImageSource>> checklistImages;
    std::optional<std::pair<int, int>> checklistSummary;
    QList<ChecklistItem> checklistItems;
    bool overdue = false;
    int overdueDays = 0;
    QDateTime generatedAt;
};

// Pure: the card's record of a task at now. Photos are the task's image attachments outside
// recordings that have a source (local file, or the server copy with a token).
EventShareCardData eventCardDataOf(const Task &task, const QDateTime &now, const QList<Attachment> &attachments,
    const TaskFieldValues &fieldValues, const QString &token);

struct EventCategoryStyle
{
    QColor color;
    static EventCategoryStyle of(const QString &category);
};

// "2026-03-05 14:30"; the date alone at 23:59:59 or at 00:00.
QString eventCardFullDate(const QDateTime &d);
// "由Tolvane App 生成 · " + the download site's host.
QString eventCardBrandText();

// The card, 360 wide and at least 480 high, always in the light look.
class EventShareCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kMinHeight = 480;
    explicit EventShareCard(EventShareCardData data, QWidget *parent = nullptr);
    void setData(EventShareCardData data);
    const EventShareCardData &data() const { return _data; }
    // Lays the card out at its full width and gives its height.
    int layOut();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    EventShareCardData _data;
};

// The card rendered at a device pixel ratio of 3 and encoded as PNG; throws AppError("事件卡截图失败")
// when nothing comes back.
QByteArray captureEventCardPng(EventShareCard *card);

// "Tolvane事件卡-<code or No+id>-YYYYMMDD-HHmm.png", one safe file name.
QString eventCardFileName(const Task &task, const QDateTime &now);
// The error text without a leading "...Exception:" / "...Error:", "未知错误" when empty, at most 60 characters + "…".
QString shortErrorText(const QString &message);

// The event share dialog "event-share-sheet"; completes when it closes.
QCoro::Task<> showEventShareSheet(QWidget *context, QDateTime now, Task task);
