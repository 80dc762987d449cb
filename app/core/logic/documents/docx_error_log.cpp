/*
 * Flattens an error into one log line, appends it to a file in the temporary directory, and
 * separately shortens error text for display.
 */
#include "core/logic/documents/docx_error_log.h"

#include "platform/async/clock.h"
#include "platform/paths/standard_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>

QString docxErrorLogLine(const QDateTime &time, const QString &error)
{
    QString text = error;
    // CRLF goes first, so a Windows line end becomes one blank and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar(0x2028), QLatin1Char(' '));
    text.replace(QChar(0x2029), QLatin1Char(' '));
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + text
        + QLatin1Char('\n');
}

void appendDocxErrorLog(const QString &error)
{
    // Written before the file is opened, so the message reaches the debug output even when the log
    // cannot be opened.
    qDebug().noquote() << QStringLiteral("[DOCX-ERR] ") + error;
    QFile log(QDir(paths::temporaryDirectory()).filePath(QString::fromLatin1(kDocxErrorLogName)));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    log.write(docxErrorLogLine(async::Clock::current().now(), error).toUtf8());
}

QString cutErrorText(const QString &error, int limit)
{
    // A negative limit means no limit, and the text comes back whole.
    if (limit < 0 || error.size() <= limit)
        return error;
    int cut = limit;
    if (cut > 0 && error.at(cut - 1).isHighSurrogate() && error.at(cut).isLowSurrogate())
        --cut;
    return error.left(cut);
}
