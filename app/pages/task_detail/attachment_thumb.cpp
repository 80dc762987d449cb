/*
 * Paints an image attachment in a small box and, on request, as a zoomable picture in a
 * window-filling dialog. The box asks the shared loader at once; if the picture is not ready, it
 * waits for the loader's signal and matches it by key. The dialog is built first with an empty
 * view, then a decode starts on the thread pool and its result comes back through a future watcher
 * to the view. Neither path fetches the server's copy, so a picture without a local file ends as a
 * symbol.
 */
#include "pages/task_detail/attachment_thumb.h"

#include "core/upload/attachment_upload.h"
#include "design_system/app_fonts.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/widgets/attachments/attachment_thumb_loader.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs on a worker: the picture at the size the screen can show it (fitted into bounds, turned by
// its orientation tag), which for a camera photo decodes only a fraction of its pixels.
QImage decodeForScreen(const QString &path, QSize bounds)
{
    // The probe only supplies the size and orientation needed to choose a decode size; the pixels
    // are read by decodeThumbnail below.
    QImageReader probe(path);
    probe.setAutoTransform(true);
    QSize full = probe.size();
    // The reader reports the stored size, before any turn, even with auto-transform on. The 90°
    // flag is also part of the 270° value, so this one test covers both quarter turns: a photo
    // stored as 4000 × 3000 is measured as 3000 × 4000.
    if (full.isValid() && probe.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        full.transpose();
    // Stands when the reader cannot tell the size: the short side of the screen is then the limit.
    int side = std::min(bounds.width(), bounds.height());
    if (full.isValid() && !full.isEmpty()) {
        // Only a picture larger than the bounds is reduced; a small one keeps its own size. With
        // bounds of 1920 × 1080, a 3000 × 4000 picture becomes 810 × 1080, so side is 810.
        const QSize shown = full.width() > bounds.width() || full.height() > bounds.height()
            ? full.scaled(bounds, Qt::KeepAspectRatio)
            : full;
        // A very long, thin picture can round down to a short side of 0: 10000 × 2 fitted into a
        // width of 1920 does. The lower limit of 1 keeps the request valid.
        side = std::max(1, std::min(shown.width(), shown.height()));
    }
    QImage image = decodeThumbnail(path, side);
    if (!image.isNull())
        image.setDevicePixelRatio(1.0);
    // May be null after a failed decode; the dialog's finished handler turns that into the
    // fallback symbol.
    return image;
}

// The symbol shown where no picture is: a picture kept only on the server shows as broken here,
// as the server's copy is not fetched for the dialog; anything else as a file.
QString zoomFallbackIcon(const Attachment &attachment, const std::optional<QString> &token)
{
    const QString remote = attachment.remoteUrl.value_or(QString());
    const QString bearer = token.value_or(QString());
    // All the conditions must hold for the broken picture. An image with a server address but no
    // token, for instance, gets the file symbol.
    if (attachment.isImage && !remote.isEmpty() && !bearer.isEmpty() && attachmentRemoteImageUrl(remote, bearer))
        return QStringLiteral("broken_image");
    return QStringLiteral("insert_drive_file");
}

class CloseButton : public DetailTapControl
{
public:
    explicit CloseButton(std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("关闭"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(p, QStringLiteral("close"), QRectF(rect()), 19, withOpacity(QColor(Qt::white), 0.85));
    }
};

class NameStrip : public QWidget
{
public:
    explicit NameStrip(QString name)
        : _name(std::move(name))
    {
        setAccessibleName(_name);
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Translucent, so whatever lies under the strip still shows through behind the name.
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.45)));
        const QFont font = appfonts::textFont(11.5, 600);
        p.setFont(font);
        p.setPen(withOpacity(QColor(Qt::white), 0.82));
        // The 24 px taken off the width for eliding are the 12 px insets of the text rectangle on
        // both sides; change them together, or a long name is cut without its dots.
        p.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignCenter,
            QFontMetricsF(font).elidedText(_name, Qt::ElideRight, width() - 24));
    }

private:
    QString _name;
};

// The whole-window black frame of the dialog: it asks for more room than any window has, so the
// dialog fills the window.
class ZoomFrame : public QWidget
{
public:
    ZoomFrame()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        // The barrier's dimming alone is seen outside the rounded corners, and a little of the
        // page behind shows through the frame itself.
        p.fillPath(path, QColor(0, 0, 0, int(255 * 0.88)));
    }
};

} // namespace

// ---- thumbnail -------------------------------------------------------------------------------

namespace {

// Decoded at three times the box (the densest screens).
constexpr int kThumbScale = 3;

} // namespace

AttachmentThumbBox::AttachmentThumbBox(Attachment attachment, std::optional<QString> token, QWidget *parent)
    : QWidget(parent)
    , _attachment(std::move(attachment))
{
    Q_UNUSED(token); // the server's copy is not fetched for a box this small
    setFixedSize(26, 26);
    setAccessibleName(_attachment.name);
    // Without a local file the box is settled from the start: nothing is pending, no signal is
    // connected, and an image attachment reports "image-missing".
    if (!_attachment.isImage || _attachment.path.isEmpty() || !QFileInfo(_attachment.path).isFile())
        return;
    // The shared loader decodes off the UI thread and keeps the result for the run; the picture is
    // shown when it is ready.
    AttachmentThumbLoader &loader = AttachmentThumbLoader::instance();
    // 26 × 3 = 78 pixels. The same side must go into the key and into both thumbnail calls, as it
    // is part of what identifies the picture.
    const int side = std::min(width(), height()) * kThumbScale;
    _key = AttachmentThumbLoader::keyOf(_attachment, side);
    // The loader is shared, so its signal also arrives for other boxes' pictures; the key picks
    // out this one. Having this as context ends the connection when the box is destroyed.
    connect(&loader, &AttachmentThumbLoader::ready, this, [this, side](const QString &key) {
        if (key != _key || !_pending)
            return;
        // The wait is over even if the loader has no picture to give; the box then reports
        // "image-missing".
        _pending = false;
        _image = AttachmentThumbLoader::instance().thumbnail(_attachment, std::nullopt, side);
        update();
    });
    _image = loader.thumbnail(_attachment, std::nullopt, side);
    // A file that has already failed counts as settled, since waiting for it again would leave the
    // box pending.
    _pending = !_image && !loader.failed(_key);
}

QString AttachmentThumbBox::shownKind() const
{
    if (!_attachment.isImage)
        return QStringLiteral("file");
    // A pending picture counts as an image here, although paintEvent draws the same symbol for it
    // as for a missing one.
    return _image || _pending ? QStringLiteral("image") : QStringLiteral("image-missing");
}

void AttachmentThumbBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppPalette &palette = PaletteContextExt::palette(this);
    // The half-pixel inset puts the 1 px border on whole pixels and leaves a box of 25 × 25.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 7, 7);
    p.fillPath(path, palette.surface);
    if (_image) {
        p.save();
        p.setClipPath(path);
        // The picture covers the box and its overhang is clipped: 104 × 78 becomes about 33.3 ×
        // 25, losing some 4 px on the left and on the right.
        const QSizeF size = QSizeF(_image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), *_image);
        // The clip has to go before the border is drawn, or the outer half of its stroke would be
        // cut off.
        p.restore();
    } else {
        MaterialIcons::paint(p, _attachment.isImage ? QStringLiteral("image") : QStringLiteral("insert_drive_file"),
            box, 13, palette.textTertiary);
    }
    p.setPen(QPen(withOpacity(palette.textTertiary, 0.35), 1));
    p.drawPath(path);
}

// ---- zoom ------------------------------------------------------------------------------------

AttachmentZoomView::AttachmentZoomView(std::optional<QImage> image, QString fallbackIcon, QWidget *parent)
    : QWidget(parent)
    , _image(std::move(image))
    , _fallbackIcon(std::move(fallbackIcon))
{
}

// The picture's place at scale 1 without pan, centred in the view. Small pictures are enlarged
// too. An 810 × 1080 picture in a 1000 × 500 view gives 375 × 500, starting at x = 312.5.
QRectF AttachmentZoomView::fitted() const
{
    if (!_image)
        return {};
    const QSizeF fit = QSizeF(_image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
}

void AttachmentZoomView::zoomBy(double factor, QPointF at)
{
    const double next = std::clamp(_scale * factor, 1.0, kMaxScale);
    const double applied = next / _scale;
    // The point under the pointer stays where it is.
    _pan = at - (at - _pan) * applied;
    _scale = next;
    // The clamp returns exactly 1 at the lower limit, so the comparison is reliable. Dropping the
    // pan there brings a dragged picture back to the centre.
    if (_scale == 1)
        _pan = {};
    update();
}

// Scale and pan stay as they are, so a zoom made while the view was still empty applies to the
// picture when it arrives.
void AttachmentZoomView::setImage(std::optional<QImage> image, QString fallbackIcon)
{
    _image = std::move(image);
    _fallbackIcon = std::move(fallbackIcon);
    update();
}

void AttachmentZoomView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_image) {
        // No symbol while the picture is still being decoded.
        if (!_fallbackIcon.isEmpty())
            MaterialIcons::paint(p, _fallbackIcon, QRectF(rect()), 64, withOpacity(QColor(Qt::white), 0.35));
        return;
    }
    // Translating before scaling keeps the pan in view pixels, as zoomBy and the drag reckon it;
    // the other order would multiply it by the scale.
    p.translate(_pan);
    p.scale(_scale, _scale);
    p.drawImage(fitted(), *_image);
}

void AttachmentZoomView::wheelEvent(QWheelEvent *event)
{
    // The steps are inverses (1.25 × 0.8 = 1), so one in and one out cancel unless a limit is met.
    // From 1, seven steps in reach about 4.77 and the eighth stops at 5.
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8, event->position());
}

void AttachmentZoomView::mousePressEvent(QMouseEvent *event)
{
    _lastDrag = event->position();
}

void AttachmentZoomView::mouseMoveEvent(QMouseEvent *event)
{
    // A fitted picture is not dragged, which keeps the pan at zero while the scale is 1.
    if (_scale <= 1)
        return;
    _pan += event->position() - _lastDrag;
    _lastDrag = event->position();
    update();
}

// Attachment and token are taken by value because the coroutine outlives the call. The context
// widget is used only before the wait, so it need not last as long as the dialog.
QCoro::Task<> showAttachmentZoomDialog(QWidget *context, Attachment attachment, std::optional<QString> token)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    // Without a dialog service the task completes at once and shows nothing.
    if (!dialogs)
        co_return;
    const QString id = QString::number(attachment.id);
    const QString fallback = zoomFallbackIcon(attachment, token);
    // A picture on this device is decoded on a worker at the screen's size once the dialog stands;
    // until then the frame stays empty.
    const QString path = attachment.isImage && !attachment.path.isEmpty() && QFileInfo(attachment.path).isFile()
        ? attachment.path
        : QString();
    QSize bounds(1920, 1080);
    // Device pixels are wanted, not logical ones: a 1440 × 900 screen at ratio 2 gives 2880 ×
    // 1800.
    if (const QScreen *screen = context->screen())
        bounds = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    ui::DialogOptions options;
    options.modal.barrierColor = QColor(0, 0, 0, int(255 * 0.72));
    options.modal.objectName = QStringLiteral("ck-zoom-") + id;
    options.insets = QMargins(0, 0, 0, 0);
    auto shown = dialogs->showDialog(
        QStringLiteral("ck-zoom-") + id,
        [id, path, bounds, fallback, name = attachment.name]() -> QWidget * {
            auto *frame = new ZoomFrame;
            frame->setAccessibleName(name);
            // With no local file the symbol is there from the start; otherwise an empty name keeps
            // the view blank during the decode.
            auto *view = new AttachmentZoomView(std::nullopt, path.isEmpty() ? fallback : QString(), frame);
            view->setObjectName(QStringLiteral("ck-zoom-view-") + id);
            if (!path.isEmpty()) {
                // As a child of the view, the watcher goes when the dialog closes, so a late
                // result cannot reach a destroyed view. The worker has its own copies of path and
                // bounds and may finish regardless.
                auto *watcher = new QFutureWatcher<QImage>(view);
                QObject::connect(watcher, &QFutureWatcher<QImage>::finished, view, [view, watcher, fallback] {
                    const QImage image = watcher->result();
                    watcher->deleteLater();
                    view->setImage(image.isNull() ? std::nullopt : std::optional<QImage>(image), fallback);
                });
                // Set after connecting, so that a quick decode cannot finish before anyone
                // listens.
                watcher->setFuture(QtConcurrent::run(decodeForScreen, path, bounds));
            }
            auto *close = new CloseButton([frame] { ui::closeEnclosingRoute(frame); });
            close->setParent(frame);
            close->setObjectName(QStringLiteral("ck-zoom-close-") + id);
            auto *strip = new NameStrip(name);
            strip->setParent(frame);
            strip->setObjectName(QStringLiteral("ck-zoom-name-") + id);
            auto *box = new QVBoxLayout(frame);
            // The bottom margin of 38 leaves room for the 30 px name strip and 8 px of space above
            // it.
            box->setContentsMargins(10, 30, 10, 38);
            box->addWidget(view, 1);
            // The close button and the strip sit over the frame's edges, outside the layout.
            struct Placer : QObject
            {
                QWidget *frame, *close, *strip;
                Placer(QWidget *f, QWidget *c, QWidget *s)
                    : QObject(f)
                    , frame(f)
                    , close(c)
                    , strip(s)
                {
                    // The placer is a child of the frame it watches, so it needs no other owner
                    // and ends with it.
                    f->installEventFilter(this);
                }
                bool eventFilter(QObject *, QEvent *e) override
                {
                    // Show gives the first placement and Resize keeps it. In a 1280 × 800 frame
                    // the button goes to x = 1242 and the strip to y = 770.
                    if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                        close->move(frame->width() - close->width() - 6, 6);
                        strip->setGeometry(0, frame->height() - strip->height(), frame->width(), strip->height());
                        close->raise();
                        strip->raise();
                    }
                    // The event is only observed; the frame and its layout still need it.
                    return false;
                }
            };
            new Placer(frame, close, strip);
            return frame;
        },
        options);
    co_await shown;
}
