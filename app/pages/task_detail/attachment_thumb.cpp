#include "pages/task_detail/attachment_thumb.h"

#include "core/upload/attachment_upload.h"
#include "design_system/app_fonts.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QCache>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

std::optional<QImage> localImageOf(const Attachment &attachment, const std::optional<QString> &token)
{
    if (!attachment.isImage)
        return std::nullopt;
    const std::optional<AttachmentImageSource> source = attachmentDisplayImage(attachment, token.value_or(QString()));
    // The server's copy is not fetched here; without the local file the box shows the missing picture.
    if (source && source->local && !source->local->isNull())
        return source->local;
    return std::nullopt;
}

class CloseButton : public QWidget
{
public:
    explicit CloseButton(std::function<void()> onTap)
        : _onTap(std::move(onTap))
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
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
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
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.45)));
        const QFont font = appfonts::textFont(11.5, 600);
        p.setFont(font);
        p.setPen(withOpacity(QColor(Qt::white), 0.82));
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
        p.fillPath(path, QColor(0, 0, 0, int(255 * 0.88)));
    }
};

} // namespace

// ---- thumbnail -------------------------------------------------------------------------------

namespace {

// Decoded thumbnails by file and change time, so a list built again decodes nothing twice.
QCache<QString, QImage> &thumbCache()
{
    static QCache<QString, QImage> cache(600);
    return cache;
}

QString thumbCacheKey(const QFileInfo &info)
{
    return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch())
        + QLatin1Char('|') + QString::number(info.size());
}

// Runs on a worker: the picture read at (about) the box's size, which for a JPEG decodes only a
// fraction of its pixels; never the whole 12-megapixel photo.
QImage decodeThumb(const QString &path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (!image.isNull())
        image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace

AttachmentThumbBox::AttachmentThumbBox(Attachment attachment, std::optional<QString> token, QWidget *parent)
    : QWidget(parent)
    , _attachment(std::move(attachment))
{
    Q_UNUSED(token); // the server's copy is not fetched for a box this small
    setFixedSize(26, 26);
    setAccessibleName(_attachment.name);
    if (!_attachment.isImage || _attachment.path.isEmpty())
        return;
    const QFileInfo info(_attachment.path);
    if (!info.isFile())
        return;
    const QString key = thumbCacheKey(info);
    if (const QImage *cached = thumbCache().object(key)) {
        _image = *cached;
        return;
    }
    // Decoded off the UI thread at three times the box (the densest screens), shown when ready.
    _pending = true;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        _pending = false;
        if (!image.isNull()) {
            thumbCache().insert(key, new QImage(image));
            _image = image;
        }
        update();
    });
    watcher->setFuture(QtConcurrent::run(decodeThumb, _attachment.path, size() * 3));
}

QString AttachmentThumbBox::shownKind() const
{
    if (!_attachment.isImage)
        return QStringLiteral("file");
    return _image || _pending ? QStringLiteral("image") : QStringLiteral("image-missing");
}

void AttachmentThumbBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppPalette &palette = PaletteContextExt::palette(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 7, 7);
    p.fillPath(path, palette.surface);
    if (_image) {
        p.save();
        p.setClipPath(path);
        const QSizeF size = QSizeF(_image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), *_image);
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
    if (_scale == 1)
        _pan = {};
    update();
}

void AttachmentZoomView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_image) {
        MaterialIcons::paint(p, _fallbackIcon, QRectF(rect()), 64, withOpacity(QColor(Qt::white), 0.35));
        return;
    }
    p.translate(_pan);
    p.scale(_scale, _scale);
    p.drawImage(fitted(), *_image);
}

void AttachmentZoomView::wheelEvent(QWheelEvent *event)
{
    zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8, event->position());
}

void AttachmentZoomView::mousePressEvent(QMouseEvent *event)
{
    _lastDrag = event->position();
}

void AttachmentZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (_scale <= 1)
        return;
    _pan += event->position() - _lastDrag;
    _lastDrag = event->position();
    update();
}

QCoro::Task<> showAttachmentZoomDialog(QWidget *context, Attachment attachment, std::optional<QString> token)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    const QString id = QString::number(attachment.id);
    std::optional<QImage> image = localImageOf(attachment, token);
    QString fallback = QStringLiteral("insert_drive_file");
    if (attachment.isImage)
        fallback = attachmentDisplayImage(attachment, token.value_or(QString())) ? QStringLiteral("broken_image")
                                                                                 : QStringLiteral("insert_drive_file");
    ui::DialogOptions options;
    options.modal.barrierColor = QColor(0, 0, 0, int(255 * 0.72));
    options.modal.objectName = QStringLiteral("ck-zoom-") + id;
    options.insets = QMargins(0, 0, 0, 0);
    auto shown = dialogs->showDialog(QStringLiteral("ck-zoom-") + id,
        [id, image, fallback, name = attachment.name]() -> QWidget * {
            auto *frame = new ZoomFrame;
            frame->setAccessibleName(name);
            auto *view = new AttachmentZoomView(image, fallback, frame);
            view->setObjectName(QStringLiteral("ck-zoom-view-") + id);
            auto *close = new CloseButton([frame] { ui::closeEnclosingRoute(frame); });
            close->setParent(frame);
            close->setObjectName(QStringLiteral("ck-zoom-close-") + id);
            auto *strip = new NameStrip(name);
            strip->setParent(frame);
            strip->setObjectName(QStringLiteral("ck-zoom-name-") + id);
            auto *box = new QVBoxLayout(frame);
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
                    f->installEventFilter(this);
                }
                bool eventFilter(QObject *, QEvent *e) override
                {
                    if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                        close->move(frame->width() - close->width() - 6, 6);
                        strip->setGeometry(0, frame->height() - strip->height(), frame->width(), strip->height());
                        close->raise();
                        strip->raise();
                    }
                    return false;
                }
            };
            new Placer(frame, close, strip);
            return frame;
        },
        options);
    co_await shown;
}
