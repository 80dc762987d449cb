#include "drop_host_view.h"

#include "png_image_data.h"

#include "platform/ui/engine_view.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Formats that describe the drag rather than carry a file: texts and links, and Qt's own.
bool isFilePayloadFormat(const QString &format)
{
    return !format.startsWith(QLatin1String("text/")) && !format.startsWith(QLatin1String("application/x-qt"))
        && !format.startsWith(QLatin1String("image/")) && format.contains(QLatin1Char('/'));
}

} // namespace

QStringList droppedFilePaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

QList<DroppedData> droppedDataFiles(const QMimeData *mime)
{
    if (!mime)
        return {};
    if (auto png = pngImageData(mime))
        return {{QStringLiteral("拖入图片.png"), *png}};
    const QMimeDatabase db;
    for (const QString &format : mime->formats()) {
        if (!isFilePayloadFormat(format))
            continue;
        const QString suffix = db.mimeTypeForName(format).preferredSuffix();
        const QByteArray bytes = mime->data(format);
        if (suffix.isEmpty() || bytes.isEmpty())
            continue;
        return {{QStringLiteral("拖入文件.") + suffix, bytes}};
    }
    return {};
}

DropHostView::DropHostView(ui::EngineView *engineView, QWidget *parent)
    : QWidget(parent)
    , _engineView(engineView)
{
    setObjectName(QStringLiteral("drop-host-view"));
    setAcceptDrops(true);
    // The engine's view is the only child and follows this view's size.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (engineView)
        layout->addWidget(engineView);
}

void DropHostView::dragEnterEvent(QDragEnterEvent *event)
{
    ExternalInputRouter::shared().notifyHover(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropHostView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropHostView::dragLeaveEvent(QDragLeaveEvent *event)
{
    ExternalInputRouter::shared().notifyHover(false);
    event->accept();
}

void DropHostView::dropEvent(QDropEvent *event)
{
    auto &router = ExternalInputRouter::shared();
    router.notifyHover(false);
    const QStringList paths = droppedFilePaths(event->mimeData());
    if (!paths.isEmpty())
        router.notifyDrop(paths);
    else
        router.receiveDataFiles(droppedDataFiles(event->mimeData()));
    // Accepted even when nothing could be taken from it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
