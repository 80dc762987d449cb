// Attachment files travel apart from the synchronised rows: a saved attachment is handed to the
// upload service, which sends the file to the server and writes the server's path into the row's
// remote address (the sync engine then pushes the row like any other). Failed rows wait in a retry
// queue kept on the device; photos above the limit are re-encoded as JPEG; progress is published.
#pragma once

#include "core/db/attachments.h"
#include "core/files/uploadable_ext.h"
#include "core/utils/json_util.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>

class AppDatabase;
class HttpClient;

inline constexpr const char *kUploadQueueKey = "attachment_upload_queue_v1";
inline constexpr qint64 kUploadLimitBytes = 20971520;
// A stored file's name on the server.
inline constexpr const char *kRemoteFileNamePattern = "^[A-Za-z0-9-]+\\.(jpg|png|webp|pdf)$";

// Attachment id → failed tries so far. An id in the queue waits to be sent.
using UploadQueue = QMap<qint64, int>;

QString encodeUploadQueue(const UploadQueue &queue);
UploadQueue decodeUploadQueue(const QString &text);


struct PreparedUpload
{
    QByteArray bytes;
    QString ext;
};
// The bytes as they go to the server: unchanged unless an image above the limit, which is
// re-encoded as JPEG at falling sizes and qualities.
QCoro::Task<PreparedUpload> prepareUploadBytes(QByteArray bytes, QString name);

bool shouldAttemptUpload(const Attachment &row, const UploadQueue &queue, bool fileExists);

// serverBaseUrl() + remoteUrl + "?token=" + the percent-encoded token for a well-formed server
// path, else nothing.
std::optional<QUrl> attachmentRemoteImageUrl(const QString &remoteUrl, const QString &token);

struct AttachmentImageSource
{
    std::optional<QImage> local;
    std::optional<QUrl> remote;
};
// The local file when it exists, else the server's copy when it can be addressed, else nothing.
std::optional<AttachmentImageSource> attachmentDisplayImage(const Attachment &attachment, const QString &token);

std::optional<double> uploadFractionOf(qint64 sent, qint64 total);
std::optional<QString> uploadPercentLabelOf(qint64 sent, qint64 total);
QString uploadBatchLabelOf(int index, int count);

struct AttachmentUploadProgress
{
    std::optional<qint64> attachmentId;
    std::optional<QString> fileName;
    qint64 sentBytes = 0;
    qint64 totalBytes = 0;
    int finished = 0;
    int queued = 0;

    bool operator==(const AttachmentUploadProgress &) const = default;

    bool uploading() const { return attachmentId.has_value(); }
    std::optional<double> fraction() const;
    std::optional<QString> percentLabel() const;
    QString summaryLabel() const;

    AttachmentUploadProgress taskQueued() const;
    AttachmentUploadProgress sending(qint64 id, const QString &name, qint64 total) const;
    AttachmentUploadProgress tick(qint64 sent, qint64 total) const;
    AttachmentUploadProgress finishOne() const;
};

class AttachmentUploadService : public QObject
{
    Q_OBJECT
public:
    using TokenSource = std::function<std::optional<QString>()>;
    using ProgressSink = std::function<void(std::function<AttachmentUploadProgress(const AttachmentUploadProgress &)>)>;

    // db and client are borrowed and outlive the service; progress applies a change to the
    // published progress value.
    AttachmentUploadService(
        AppDatabase *db, HttpClient *client, TokenSource token, ProgressSink progress, QObject *parent = nullptr);
    ~AttachmentUploadService() override;

    // Called when a file stays above the limit, with the attachment's name.
    std::function<void(const QString &name)> onTooLarge;

    // One attempt for a row just saved. Never throws.
    QCoro::Task<> onAttachmentSaved(Attachment attachment);
    // Tries again every queued row that may be tried, while signed in.
    QCoro::Task<> retryPending();
    // The token of the account state changed (the first value at creation is not a change).
    void tokenChanged(const std::optional<QString> &token);

    QCoro::Task<UploadQueue> loadQueue();

private:
    class Gate;
    QCoro::Task<> tryUpload(Attachment row);
    QCoro::Task<QString> gatedSend(qint64 id, QString name, QByteArray bytes, QString ext);
    QCoro::Task<QString> postBytes(QByteArray bytes, QString ext);
    QCoro::Task<> changeQueue(qint64 id, int delta, bool remove);
    bool hasToken() const;

    AppDatabase *_db;
    HttpClient *_client;
    TokenSource _token;
    ProgressSink _progress;
    std::unique_ptr<Gate> _gate;
    bool _hadToken = false;
};
