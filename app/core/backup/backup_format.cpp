/*
 * Derives the suggested name of a saved backup from a local time and turns an error text into the
 * short form shown to the user.
 */
#include "core/backup/backup_format.h"

#include <QRegularExpression>

QString suggestedBackupFileName(const QDateTime &localTime)
{
    const QDateTime t = localTime.toLocalTime();
    return QStringLiteral("Tolvane备份-%1%2-%3.tvbak")
        .arg(QString::number(t.date().year()), t.toString(QStringLiteral("MMdd")), t.toString(QStringLiteral("HHmm")));
}

QString briefErrorText(const QString &errorText)
{
    static const QRegularExpression prefix(
        QStringLiteral("^\\w+(Exception|Error)[:：]\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = errorText;
    const QRegularExpressionMatch m = prefix.match(text);
    if (m.hasMatch())
        text.remove(0, m.capturedLength());
    text = text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("未知错误");
    // Exactly 60 characters pass uncut; 61 become 60 plus the ellipsis.
    if (text.size() > 60)
        return text.left(60) + QStringLiteral("…");
    return text;
}

