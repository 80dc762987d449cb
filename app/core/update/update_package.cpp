/*
 * Names the stored packages and compares their SHA-256 with the manifest's. A pre-download takes
 * the name and the expected digest for the same platform flag, then awaits fileSha256Matches on
 * the file.
 */
#include "core/update/update_package.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// A blank digest becomes an absent one, which both checks refuse. Lower case is needed because
// toHex() writes lower-case digits.
std::optional<QString> normalisedDigest(const std::optional<QString> &expected)
{
    if (!expected)
        return std::nullopt;
    const QString d = expected->trimmed().toLower();
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

std::optional<QByteArray> sha256HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads to the end of the file and reports a read error as false, so a partly read
    // file yields no digest.
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

} // namespace

// Version 2.2.47 with build 107 gives "tolvane-mac-v2.2.47-b107.zip". The patterns in
// packageBuildOf and parseInstallerName expect this shape, so change them together.
QString predownloadMacZipName(const UpdateManifest &manifest)
{
    return QStringLiteral("tolvane-mac-v") + manifest.version + QStringLiteral("-b") + QString::number(manifest.build)
        + QStringLiteral(".zip");
}

QString predownloadApkName(const UpdateManifest &manifest)
{
    return QStringLiteral("tolvane-update-v") + manifest.version + QStringLiteral("-b")
        + QString::number(manifest.build) + QStringLiteral(".apk");
}

std::optional<QString> expectedPackageSha256(const UpdateManifest &manifest, bool usesMacPackage)
{
    return usesMacPackage ? manifest.macSha256 : manifest.apkSha256;
}

bool sha256Matches(const std::optional<QString> &expected, const QByteArray &bytes)
{
    const auto want = normalisedDigest(expected);
    if (!want)
        return false;
    const QByteArray got = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(got) == *want;
}

QCoro::Task<bool> fileSha256Matches(std::optional<QString> expected, QString path)
{
    const auto want = normalisedDigest(expected);
    if (!want)
        co_return false;
    // The worker holds its own copy of the path and shares nothing with the coroutine.
    auto future = QtConcurrent::run([path] { return sha256HexOfFile(path); });
    const std::optional<QByteArray> got = co_await future;
    co_return got &&QString::fromLatin1(*got) == *want;
}
