// The small fixed pieces of the backup file: the error a refused file raises, the name offered when
// a backup is saved, and the short form in which any error text is shown to the user.
#pragma once

#include "platform/async/app_error.h"

#include <QDateTime>
#include <QString>

#include <exception>

// A backup file that cannot be read. The message is a complete sentence for the user, and it is
// also the error's whole text form, so whoever shows the error as text shows the sentence.
class BackupFormatException : public AppError
{
public:
    using AppError::AppError;
};

// "Tolvane备份-" + yyyyMMdd + "-" + HHmm + ".tvbak", from a local time.
QString suggestedBackupFileName(const QDateTime &localTime);

// An error's text with a leading "SomethingException:" or "SomethingError:" removed, trimmed;
// "未知错误" when nothing is left and cut to 60 characters plus "…" when longer.
QString briefErrorText(const QString &errorText);
