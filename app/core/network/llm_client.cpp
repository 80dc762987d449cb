/*
 * Makes one chat request to a model service and turns what goes wrong into text for the user.
 * llmChatCompletion checks the address and model before touching the network, builds the body and
 * awaits llmPostChat, then takes the text from the returned object. llmPostChat sends through the
 * transport; on failure it lets llmFailureMessage choose the wording, which in some cases asks
 * llmServerErrorText for the service's own words.
 */
#include "core/network/llm_client.h"

#include "core/utils/text_util.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include <memory>

std::optional<QString> llmServerErrorText(const std::optional<HttpReply> &reply)
{
    if (!reply || textutil::trimmed(QString::fromUtf8(reply->raw)).isEmpty())
        return std::nullopt;
    // Parsed from raw, not taken from data, so it does not depend on the reply having been
    // decoded.
    const auto body = jsonutil::parse(reply->raw);
    if (!body || !body->is_object() || !body->contains("error"))
        return std::nullopt;
    const Json &error = (*body)["error"];
    // A blank or missing message falls through to nothing, so {"error":{"message":" "}} leaves the
    // caller with its own wording.
    if (error.is_object()) {
        const QString message = textutil::trimmed(jsonutil::stringOr(error, "message"));
        if (!message.isEmpty())
            return message;
    }
    if (error.is_string()) {
        const QString text = textutil::trimmed(QString::fromStdString(error.get<std::string>()));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString llmFailureMessage(HttpFailureKind kind, const std::optional<HttpReply> &reply)
{
    switch (kind) {
    case HttpFailureKind::badCertificate:
        return QStringLiteral("模型服务安全证书校验失败");
    case HttpFailureKind::badResponse: {
        const int status = reply ? reply->status : 0;
        // These statuses are matched before the body is read, so the service's own text never
        // replaces the advice for 401, 403, 404 or 429; a 400 with an error text shows that text.
        if (status == 401 || status == 403)
            return QStringLiteral("API Key 无效或无权限（401/403）");
        if (status == 404)
            return QStringLiteral("接口不存在（404）：请检查 API 地址是否为 OpenAI 兼容格式、模型名是否正确");
        if (status == 429)
            return QStringLiteral("请求太频繁或额度不足（429）");
        if (auto text = llmServerErrorText(reply))
            return QStringLiteral("模型服务报错：") + *text;
        if (status < 500)
            return QStringLiteral("模型服务返回错误（") + QString::number(status) + QStringLiteral("）");
        return QStringLiteral("模型服务异常（") + QString::number(status) + QStringLiteral("），请稍后重试");
    }
    case HttpFailureKind::cancelled:
        return QStringLiteral("润色请求已取消");
    case HttpFailureKind::connectionError:
        return QStringLiteral("连不上模型服务，请检查 API 地址与网络");
    case HttpFailureKind::other:
        if (auto text = llmServerErrorText(reply))
            return QStringLiteral("模型服务报错：") + *text;
        return QStringLiteral("网络异常，请检查网络后重试");
    // The time-outs share the text after the switch, which also covers a value outside the enum.
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
        break;
    }
    return QStringLiteral("模型服务响应超时，请重试或换更快的模型");
}

QCoro::Task<Json> llmPostChat(QUrl endpoint, QString key, Json body, TransportTimeouts timeouts)
{
    // A client of this call's own, gone when the call ends whatever the outcome.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> nam(
        new QNetworkAccessManager(), [](QNetworkAccessManager *p) { p->deleteLater(); });
    // Left to the transport, which takes the key's header off when a redirect leads to another
    // origin.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam->setTransferTimeout(0);

    TransportRequest r;
    r.url = endpoint;
    r.method = "POST";
    r.body = jsonutil::dumpUtf8(body);
    r.timeouts = timeouts;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    const QString k = textutil::trimmed(key);
    if (!k.isEmpty())
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + k.toUtf8())));

    // The await uses the raw pointer from nam, which lives in this coroutine's frame and so
    // outlasts the request.
    const TransportResult result = co_await sendTransportRequest(nam.get(), std::move(r));
    if (!result.ok()) {
        // Neither the address (it may hold a key) nor the headers go to the console.
        qDebug().noquote() << "[llm] chat request failed:" << httpFailureKindName(*result.failure)
                           << (result.reply ? result.reply->status : 0) << result.detail;
        throw LlmException(llmFailureMessage(*result.failure, result.reply));
    }
    // A 2xx reply can still be an HTML page or a bare array; both end here.
    const auto parsed = jsonutil::parse(result.reply->raw);
    if (!parsed || !parsed->is_object())
        throw LlmException(kLlmUnparsableReplyMessage);
    co_return *parsed;
}

QCoro::Task<QString> llmChatCompletion(LlmConfig config, QString systemPrompt, QString userText)
{
    const std::optional<QString> endpoint = resolveLlmEndpoint(config.base);
    if (!endpoint)
        throw LlmException(kLlmInvalidEndpointMessage);
    const QString model = textutil::trimmed(config.model);
    if (model.isEmpty())
        throw LlmException(kLlmMissingModelMessage);

    const QUrl url(*endpoint);
    Json body = buildLlmChatBody(model, systemPrompt, userText);
    const Json reply = co_await llmPostChat(url, config.key, std::move(body));
    // The request is awaited outside the try, so its LlmException passes unchanged; here a reply
    // without usable text is translated.
    try {
        co_return parseLlmChatReply(reply);
    } catch (const LlmFormatError &) {
        throw LlmException(kLlmEmptyReplyMessage);
    }
}
