/*
 * Makes thumbnails of image attachments in the background and keeps them in a cache limited by
 * bytes. thumbnail() answers at once from the cache, or starts a load and returns nothing; a
 * worker decodes the local file or the fetched bytes, and finish() stores the result and emits
 * ready(key), after which the caller can ask again. The cache and the sets of loading and failed
 * keys are not locked: workers only decode and post the result to the application's thread.
 */
#include "pages/widgets/attachments/attachment_thumb_loader.h"

#include "core/network/http_client.h"
#include "core/upload/attachment_upload.h"

#include "platform/async/spawn.h"

#include <cmath>
#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString kTag = QStringLiteral("[thumbs]");

QImage readScaled(QImageReader &reader, int sidePx)
{
    // Applies the orientation stored in the file. A quarter turn swaps width and height but not
    // the shorter side, which is what the sizes here are measured by.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Only shrinks, and makes the shorter side sidePx: 4000 × 2000 at 200 is read as 400 × 200.
    if (full.isValid() && sidePx > 0 && std::min(full.width(), full.height()) > sidePx) {
        // Most formats (JPEG above all) decode straight at the smaller size, which is what makes a
        // list of camera photos cheap.
        reader.setScaledSize(full.scaled(sidePx, sidePx, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches pictures whose size the reader could not tell beforehand. Up to twice the side is
    // left as it is: at 200, a shorter side of 400 stays and 401 is scaled down.
    if (std::min(image.width(), image.height()) > sidePx * 2)
        image = image.scaled(QSize(sidePx, sidePx), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The raster painter draws this format fastest, and converting here keeps that work out of
    // painting.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage decodeThumbnail(const QString &path, int sidePx)
{
    QImageReader reader(path);
    return readScaled(reader, sidePx);
}

QImage decodeThumbnailBytes(const QByteArray &bytes, int sidePx)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaled(reader, sidePx);
}

// Fills the rectangle and crops the overflow evenly. A 400 × 200 picture in 100 × 100 gets the
// scale max(0.25, 0.5) = 0.5, so the 200 × 200 part starting at (100, 0) is drawn.
void paintCoverImage(QPainter &painter, const QRectF &rect, const QImage &image, double radius)
{
    if (image.isNull())
        return;
    const QSizeF source = image.size();
    const double scale = std::max(rect.width() / source.width(), rect.height() / source.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const QRectF crop(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(rect, image, crop);
    painter.restore();
}

// Created on first use and never deleted, so no destructor runs for it at exit.
AttachmentThumbLoader &AttachmentThumbLoader::instance()
{
    static AttachmentThumbLoader *loader = new AttachmentThumbLoader;
    return *loader;
}

// The cache limit is in bytes, matching the cost finish() gives: a 200 × 200 thumbnail costs
// 160,000, so about 629 of them fit.
AttachmentThumbLoader::AttachmentThumbLoader()
    : _cache(96 * 1024 * 1024)
    , _pool(new QThreadPool(this))
{
    // Two decoders at most: the UI thread and the database worker keep their cores.
    _pool->setMaxThreadCount(2);
}

AttachmentThumbLoader::~AttachmentThumbLoader()
{
    _pool->waitForDone();
}

// Path, address and side are part of the key, so a changed attachment or another size is loaded
// anew.
QString AttachmentThumbLoader::keyOf(const Attachment &attachment, int sidePx)
{
    return QString::number(attachment.id) + QLatin1Char('|') + attachment.path + QLatin1Char('|')
        + attachment.remoteUrl.value_or(QString()) + QLatin1Char('|') + QString::number(sidePx);
}

std::optional<QImage> AttachmentThumbLoader::thumbnail(
    const Attachment &attachment, const std::optional<QString> &token, int sidePx, std::shared_ptr<HttpClient> client)
{
    if (!attachment.isImage || sidePx <= 0)
        return std::nullopt;
    const QString key = keyOf(attachment, sidePx);
    if (QImage *cached = _cache.object(key))
        return *cached;
    // A failed key is not tried again until clear(), so repeated painting does not repeat a
    // hopeless load.
    if (_loading.contains(key) || _failed.contains(key))
        return std::nullopt;
    if (!attachment.path.isEmpty() && QFileInfo(attachment.path).isFile()) {
        _loading.insert(key);
        decodeLocal(key, attachment.path, sidePx);
        return std::nullopt;
    }
    const QString remote = attachment.remoteUrl.value_or(QString());
    const QString bearer = token.value_or(QString());
    // Not marked as failed, so a later call that brings a token or a client can still start the
    // load.
    if (remote.isEmpty() || bearer.isEmpty() || !client || !attachmentRemoteImageUrl(remote, bearer))
        return std::nullopt;
    _loading.insert(key);
    fetchRemote(key, remote, bearer, sidePx, std::move(client));
    return std::nullopt;
}

void AttachmentThumbLoader::decodeLocal(QString key, QString path, int sidePx)
{
    QPointer<AttachmentThumbLoader> self(this);
    _pool->start([self, key, path, sidePx] {
        QImage image = decodeThumbnail(path, sidePx);
        // The worker leaves the QPointer untested; it is tested on the application's thread, where
        // finish() runs.
        QMetaObject::invokeMethod(
            qApp, [self, key, image = std::move(image)]() mutable {
                if (self)
                    self->finish(key, std::move(image));
            },
            Qt::QueuedConnection);
    });
}

void AttachmentThumbLoader::fetchRemote(
    QString key, QString remoteUrl, QString token, int sidePx, std::shared_ptr<HttpClient> client)
{
    QPointer<AttachmentThumbLoader> self(this);
    // The lambda captures nothing because run is gone when this function returns, while the
    // coroutine may still be waiting; parameters are kept in its own frame.
    auto run = [](QPointer<AttachmentThumbLoader> self, QString key, QString remoteUrl, QString token, int sidePx,
                   std::shared_ptr<HttpClient> client) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            // The address is the one attachmentRemoteImageUrl gives: the checked server path with
            // the token as its one query value, on the client's origin.
            auto fetching = client->get(remoteUrl, {{QStringLiteral("token"), token}});
            const HttpReply reply = co_await fetching;
            bytes = reply.raw;
        } catch (...) {
            qDebug().noquote() << kTag << "server copy not fetched";
        }
        if (!self)
            co_return;
        // Empty bytes also stand for a failed request. Either case finishes with a null image,
        // which marks the key as failed.
        if (bytes.isEmpty() || bytes.size() > kRemoteLimitBytes) {
            self->finish(key, {});
            co_return;
        }
        self->_pool->start([self, key, bytes, sidePx] {
            QImage image = decodeThumbnailBytes(bytes, sidePx);
            QMetaObject::invokeMethod(
                qApp, [self, key, image = std::move(image)]() mutable {
                    if (self)
                        self->finish(key, std::move(image));
                },
                Qt::QueuedConnection);
        });
    };
    async::spawn(run(self, std::move(key), std::move(remoteUrl), std::move(token), sidePx, std::move(client)), kTag);
}

void AttachmentThumbLoader::finish(const QString &key, QImage image)
{
    // The sets and the cache are settled before ready is emitted, so a listener that calls
    // thumbnail() at once sees the outcome.
    _loading.remove(key);
    if (image.isNull()) {
        _failed.insert(key);
    } else {
        const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes());
        _cache.insert(key, new QImage(std::move(image)), cost);
    }
    Q_EMIT ready(key);
}

// Running loads keep their keys in _loading, so they are not started twice, and their results
// still arrive in the emptied cache.
void AttachmentThumbLoader::clear()
{
    _cache.clear();
    _failed.clear();
}

void AttachmentThumbLoader::waitForDecodesForTesting()
{
    // Waits for the decoding only: the calls to finish() are queued and need the event loop to run
    // afterwards.
    _pool->waitForDone();
}
