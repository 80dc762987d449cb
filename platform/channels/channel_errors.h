// The three ways a channel call can fail, as the caller sees them: nobody answers the channel
// (MissingPluginException, which callers read as "not available"), the other side answered with an
// error of its own (PlatformException), or the value handed over is not a plain value
// (NonPlainValueError, raised before anything is sent).
#pragma once

#include "platform/async/app_error.h"

#include <QString>
#include <QVariant>

namespace channels {

class MissingPluginException : public AppError
{
public:
    // method may be empty when a whole plugin or channel is missing.
    explicit MissingPluginException(QString channel, QString method = {});

    const QString &channel() const { return _channel; }
    const QString &method() const { return _method; }

private:
    QString _channel;
    QString _method;
};

class PlatformException : public AppError
{
public:
    PlatformException(QString code, QString message, QVariant details = {});

    const QString &code() const { return _code; }
    const QVariant &details() const { return _details; }

private:
    QString _code;
    QVariant _details;
};

class NonPlainValueError : public AppError
{
public:
    // where: the position in the value ("args.items[2]"); typeName: what was found there.
    NonPlainValueError(QString where, QString typeName);

    const QString &where() const { return _where; }
    const QString &typeName() const { return _typeName; }

private:
    QString _where;
    QString _typeName;
};

} // namespace channels
