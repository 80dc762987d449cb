/*
 * Receives files dragged onto the engine's view and passes them to the shared ExternalInputRouter.
 * An application-wide filter sees the drag events, carriesDroppedFiles decides whether a drag
 * counts, and enter, leave and drop turn the events into hover and drop notices. A drop sends
 * local paths if there are any, otherwise at most one item of raw data, an image before other
 * formats. _hovering and _enterSerial keep the hover notice steady while the drag crosses child
 * widgets.
 */
#include "drop_host_view.h"

#include "png_image_data.h"

#include "platform/ui/engine_view.h"

#include <QApplication>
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
    // Lets application/pdf through but not text/uri-list. Images are left out because the callers
    // deal with them separately, and a name without a slash is not a MIME type.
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

bool carriesDroppedFiles(const QMimeData *mime)
{
    if (!mime)
        return false;
    if (mime->hasUrls() || mime->hasImage())
        return true;
    const QMimeDatabase db;
    for (const QString &format : mime->formats()) {
        if (format.startsWith(QLatin1String("image/")))
            return true;
        // An unknown format gives an invalid type with an empty suffix, so it does not count as a
        // file.
        if (isFilePayloadFormat(format) && !db.mimeTypeForName(format).preferredSuffix().isEmpty())
            return true;
    }
    return false;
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
    // Qt may deliver drag events to a child under the pointer, and a filter on this widget alone
    // would miss those.
    qApp->installEventFilter(this);
    // The engine's view is the only child and follows this view's size.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (engineView)
        layout->addWidget(engineView);
}

bool DropHostView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    if (type == QEvent::DragLeave) {
        if (_hovering)
            leave();
        return false;
    }
    // Enter and move events derive from QDropEvent; leave, which does not, has already returned
    // above.
    auto *drag = static_cast<QDropEvent *>(event);
    if (!carriesDroppedFiles(drag->mimeData()))
        return false;
    if (type == QEvent::DragEnter)
        enter();
    else if (type == QEvent::Drop)
        drop(drag->mimeData());
    // A copy is offered for every file drag; a drop is taken even when nothing can be read from it.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    return true;
}

void DropHostView::enter()
{
    // Raised even while hovering, so that a pending leave can notice it: a leave queued at 1 and
    // followed by an enter that makes it 2 finds the numbers differ and sends no hover end.
    ++_enterSerial;
    if (_hovering)
        return;
    _hovering = true;
    ExternalInputRouter::shared().notifyHover(true);
}

void DropHostView::leave()
{
    const quint64 serial = _enterSerial;
    QPointer<DropHostView> self(this);
    // Decided once the window system has delivered the enter that may follow.
    QMetaObject::invokeMethod(
        this,
        [self, serial] {
            if (!self || !self->_hovering || self->_enterSerial != serial)
                return;
            self->_hovering = false;
            ExternalInputRouter::shared().notifyHover(false);
        },
        Qt::QueuedConnection);
}

void DropHostView::drop(const QMimeData *mime)
{
    _hovering = false;
    // Makes a leave still in the queue outdated; the hover end is sent below, ahead of the drop
    // itself.
    ++_enterSerial;
    auto &router = ExternalInputRouter::shared();
    router.notifyHover(false);
    const QStringList paths = droppedFilePaths(mime);
    if (!paths.isEmpty())
        router.notifyDrop(paths);
    else
        router.receiveDataFiles(droppedDataFiles(mime));
}
