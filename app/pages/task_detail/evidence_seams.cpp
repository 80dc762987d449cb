#include "pages/task_detail/evidence_seams.h"

#include "core/logic/outdoor_photo.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"

#include "platform/ui/dialog_service.h"

#include <QMouseEvent>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace evidence {

namespace {

class PendingPhotoButton : public AppText
{
public:
    PendingPhotoButton(QString text, std::function<void()> onTap)
        : AppText(std::move(text), {11.5, 600}, paletteRole(&AppPalette::primary))
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool extraGalleryButton, bool busy)
{
    Q_UNUSED(extraGalleryButton);
    const OutdoorPhotoEntry entry = outdoorPhotoPrimaryEntry();
    auto *button = new PendingPhotoButton(busy ? QStringLiteral("处理中…") : QStringLiteral("现场拍照"),
        [onPick = std::move(onPick), source = entry.source, busy] {
            if (!busy && onPick)
                onPick(source);
        });
    button->setObjectName(QStringLiteral("pending-OutdoorPhotoSection"));
    button->setAccessibleName(button->text());
    return button;
}

QCoro::Task<> showOcrCaptureFlow(QWidget *context, qint64 taskId, std::optional<QString> stageId)
{
    Q_UNUSED(taskId);
    Q_UNUSED(stageId);
    ui::DialogService *dialogs = context ? ui::dialogServiceFor(context) : nullptr;
    if (!dialogs)
        co_return;
    ui::SheetOptions options;
    options.dialog.maxWidth = 420;
    options.sheet.margins = QMargins(12, 0, 12, 12);
    auto opening = dialogs->showSheet(
        QStringLiteral("ocr-capture-flow"),
        [] {
            auto *card = new GlassContainer(GlassLevel::g3, 22, QMargins(20, 18, 20, 18), false);
            auto *label = new AppText(
                QStringLiteral("pending-OcrCaptureFlow"), {13, 500}, paletteRole(&AppPalette::textSecondary));
            label->setObjectName(QStringLiteral("pending-OcrCaptureFlow"));
            label->setAccessibleName(QStringLiteral("识别文字"));
            card->setChild(label);
            card->setMinimumHeight(120);
            return static_cast<QWidget *>(card);
        },
        options);
    co_await opening;
}

} // namespace evidence
