// The one family of failures the user can be told about: every AppError carries the
// Simplified-Chinese text a screen shows as a toast or inline message.
#pragma once

#include <QString>

#include <stdexcept>

class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};
