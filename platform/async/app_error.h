// The one family of failures the user can be told about: every AppError carries the
// Simplified-Chinese text a screen shows as a toast or inline message.
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// The text a screen shows for a failure: an AppError's own message, another exception's what(), or
// "未知错误"; empty for no failure.
QString errorMessage(std::exception_ptr error);
