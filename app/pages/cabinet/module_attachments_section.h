// The photos and files of one work-module record, shown in the record's detail: the heading with
// the count and the four sources, the on-site photo button on trip records, the meeting record
// button on meeting records, a three-column grid of tiles (a tap opens the preview, a long press
// deletes after confirmation) and the hint under it. New attachments are bound to the record and
// handed to the upload service at once; the grid follows the record's watched attachments.
#pragma once

#include "core/db/attachments.h"
#include "core/db/module_items.h"
#include "design_system/glass_container.h"

#include "platform/state/consumer.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>

class AppText;
class AttachmentTileGrid;

// The bar that starts a recording bound to a meeting record: green gradient, microphone, "录会议"
// and "仅存本机 · 不上传"; key "meeting-record-btn".
class _MeetingRecordButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit _MeetingRecordButton(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {300, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _onTap;
};

class ModuleAttachmentsSection : public GlassContainer
{
    Q_OBJECT
public:
    explicit ModuleAttachmentsSection(ModuleItem record, QWidget *parent = nullptr);
    ~ModuleAttachmentsSection() override;

    // The attachments shown now, newest first.
    const QList<Attachment> &shownAttachments() const { return _attachments; }

    // Adds one attachment from "camera", "gallery" or "file".
    QCoro::Task<> _pick(QString source);
    // Asks, then deletes the row (with its deletion record) and after that its local file.
    QCoro::Task<> _delete(Attachment attachment);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showAttachments(const QList<Attachment> &attachments);

    ModuleItem _record;
    state::Consumer _consumer;
    bool _bound = false;
    QList<Attachment> _attachments;
    AppText *_title;
    AppText *_emptyText;
    AppText *_hint;
    AttachmentTileGrid *_grid;
};
