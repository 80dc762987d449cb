// The list row of one attachment on the phone cabinet page and in the knowledge base: a frosted
// card with a small thumbnail, the name, a second line of the subtitle (or the month and day it
// was added) followed by its tags, the upload percentage while this very attachment is being
// sent, an optional "标签" button and a chevron. The whole card runs the tap action. The row
// follows the upload progress and the signed-in user's token by itself; a progress tick repaints
// only the row whose attachment is being sent.
#pragma once

#include "core/db/attachments.h"
#include "design_system/glass_container.h"

#include "platform/state/consumer.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppText;
class AttachmentThumbView;
class CabinetPill;
class QHBoxLayout;
struct AttachmentUploadProgress;

class AttachmentRow : public GlassContainer
{
    Q_OBJECT
public:
    // The card's height with the gap below it, for lists that lay rows out before building them.
    static constexpr int kHeight = 60;

    // onTap runs on a tap anywhere on the card; without it the card does not react. With onTags the
    // "标签" button is shown and runs it (and not onTap).
    AttachmentRow(Attachment attachment, std::optional<QString> subtitle = std::nullopt,
        std::function<void()> onTap = {}, std::function<void()> onTags = {}, QWidget *parent = nullptr);
    ~AttachmentRow() override;

    // Brings the row up to the stored row; touches only what changed.
    void setAttachment(const Attachment &attachment);
    const Attachment &attachment() const { return _attachment; }
    void setSubtitle(std::optional<QString> subtitle);
    void setOnTap(std::function<void()> onTap);
    void setOnTags(std::function<void()> onTags);

    // What the row shows, for tests: the second line's text, its tag pills, the progress text
    // (empty while not shown) and the thumbnail's kind ("image" or "file").
    QString secondLine() const;
    QStringList tagPills() const;
    QString progressText() const;
    QString thumbKind() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void showProgress(const AttachmentUploadProgress &progress);
    void showTags();

    Attachment _attachment;
    std::optional<QString> _subtitle;
    std::function<void()> _onTap;
    std::function<void()> _onTags;
    AttachmentThumbView *_thumb;
    AppText *_name;
    AppText *_second;
    QWidget *_pillsBox;
    QHBoxLayout *_pills;
    QStringList _pillTexts;
    AppText *_progress;
    CabinetPill *_tagsButton;
    std::unique_ptr<state::Consumer> _consumer;
};
