// Streams one update package from the download host into a file: the bytes go to disk as they
// arrive, progress is reported as they do, a cancel token stops the transfer, and the file is
// removed whenever the transfer does not end with the whole body.
#pragma once

#include "core/update/cancel_token.h"
#include "platform/async/app_error.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;

// Bytes received so far and the size the server announced, -1 when it announced none.
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

struct PackageTransferTimeouts
{
    qint64 connectMs = 10000;
    // The longest silence while the body comes in.
    qint64 receiveMs = 600000;
};

class DownloadCancelled : public AppError
{
public:
    DownloadCancelled()
        : AppError(QStringLiteral("下载已取消"))
    {
    }
};

class DownloadFailed : public AppError
{
public:
    explicit DownloadFailed(QString detail)
        : AppError(QStringLiteral("下载失败"))
        , _detail(std::move(detail))
    {
    }
    // What went wrong, for debug lines.
    const QString &detail() const { return _detail; }

private:
    QString _detail;
};

// Creates destPath (it must not exist yet) and fills it with the body of url, following at most
// five redirects, each to an address isAllowedUpdateUrl accepts. Returns destPath; throws
// DownloadCancelled or DownloadFailed, after removing the file.
QCoro::Task<QString> downloadToFile(QNetworkAccessManager *nam, QUrl url, QString destPath, DownloadProgress progress,
    CancelToken cancel, PackageTransferTimeouts timeouts = {});
