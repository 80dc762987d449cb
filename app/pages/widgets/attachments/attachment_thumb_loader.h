// Thumbnails of attachment pictures for lists and grids. A picture is decoded at the size it is
// shown (never at full size) on a worker thread and kept in one cache for the whole run, so
// scrolling back over a list costs nothing and a list of thousands of pictures paints at once,
// the pictures filling in as they arrive. A picture that is not on this device is fetched from the
// server's copy through the app's own client (at most 20 MB), addressed only through
// attachmentRemoteImageUrl; the address with the token is never logged or shown.
#pragma once

#include "core/db/attachments.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class HttpClient;
class QThreadPool;

class AttachmentThumbLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kRemoteLimitBytes = 20971520;

    // The one loader of the run.
    static AttachmentThumbLoader &instance();

    // The picture of the attachment at least sidePx device pixels on its shorter side, when it is
    // decoded already; otherwise none, and loading starts (once per picture and size) and ready()
    // follows with the key when it ends. Not an image, a missing file without an addressable server
    // copy, or a picture that does not decode: none, and nothing more happens.
    std::optional<QImage> thumbnail(const Attachment &attachment, const std::optional<QString> &token, int sidePx,
        std::shared_ptr<HttpClient> client = {});

    // The cache key of a request, to compare with ready()'s.
    static QString keyOf(const Attachment &attachment, int sidePx);
    // Whether a request for the key failed for good in this run.
    bool failed(const QString &key) const { return _failed.contains(key); }

    // Drops every cached picture and failure (tests, a changed account).
    void clear();
    // Waits until every decode started so far has ended (tests and benchmarks).
    void waitForDecodesForTesting();

Q_SIGNALS:
    void ready(const QString &key);

private:
    AttachmentThumbLoader();
    ~AttachmentThumbLoader() override;

    void decodeLocal(QString key, QString path, int sidePx);
    void fetchRemote(QString key, QString remoteUrl, QString token, int sidePx, std::shared_ptr<HttpClient> client);
    void finish(const QString &key, QImage image);

    QCache<QString, QImage> _cache;
    QSet<QString> _loading;
    QSet<QString> _failed;
    QThreadPool *_pool;
};

// The picture decoded from bytes (or a file) at least sidePx on its shorter side, turned by its
// orientation tag; a null image when it does not decode.
QImage decodeThumbnail(const QString &path, int sidePx);
QImage decodeThumbnailBytes(const QByteArray &bytes, int sidePx);

// Paints image over rect as a cover (filled, centred, cropped) with rounded corners.
class QPainter;
void paintCoverImage(QPainter &painter, const QRectF &rect, const QImage &image, double radius);
