/*
 * Builds the message text of the channel exceptions and keeps its parts in fields, so a caller can
 * branch on them without parsing the text.
 */
#include "platform/channels/channel_errors.h"

namespace channels {

namespace {
QString missingMessage(const QString &channel, const QString &method)
{
    // Channel "a/b" with method "c" gives "a/b.c"; an empty method gives "a/b", with no trailing
    // dot.
    const QString where = method.isEmpty() ? channel : channel + QLatin1Char('.') + method;
    return QStringLiteral("当前设备不支持此功能（%1）").arg(where);
}
} // namespace

// The base is initialised before the members, so the message is built before the strings are moved
// away.
MissingPluginException::MissingPluginException(QString channel, QString method)
    : AppError(missingMessage(channel, method))
    , _channel(std::move(channel))
    , _method(std::move(method))
{
}

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : AppError(std::move(message))
    , _code(std::move(code))
    , _details(std::move(details))
{
}

NonPlainValueError::NonPlainValueError(QString where, QString typeName)
    : AppError(QStringLiteral("通道数据格式不受支持：%1 是 %2").arg(where, typeName))
    , _where(std::move(where))
    , _typeName(std::move(typeName))
{
}

} // namespace channels
