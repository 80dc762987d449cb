#include "pages/task_detail/evidence_seams.h"

#include "pages/capture/outdoor_photo_section.h"

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace evidence {

QWidget *outdoorPhotoSection(std::function<void(QString source)> onPick, bool extraGalleryButton, bool busy)
{
    return new OutdoorPhotoSection(std::move(onPick), extraGalleryButton, busy);
}

QCoro::Task<> showOcrCaptureFlow(QWidget *context, qint64 taskId, std::optional<QString> stageId)
{
    auto flow = ::showOcrCaptureFlow(context, taskId, std::move(stageId));
    co_await std::move(flow);
}

} // namespace evidence
