// The chat-completions call to the model service the user configured. It has a client of its own
// per call: the system's server, its token and its expired-login rule play no part here. Every
// expected failure becomes an LlmException whose message is ready to show.
#pragma once

#include "core/logic/documents/llm_request.h"
#include "core/network/network_transport.h"
#include "core/utils/json_util.h"
#include "platform/async/app_error.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class LlmException : public AppError
{
public:
    explicit LlmException(const QString &message)
        : AppError(message)
    {
    }
};

// The texts of the checks made before and after the call, for the caller that builds the request.
inline const QString kLlmInvalidEndpointMessage = QStringLiteral("API 地址无效：需以 http(s):// 开头");
inline const QString kLlmMissingModelMessage = QStringLiteral("请先在设置中填写模型名");
inline const QString kLlmEmptyReplyMessage = QStringLiteral("模型未返回内容，请重试或换一个模型");
inline const QString kLlmUnparsableReplyMessage = QStringLiteral("模型服务返回了无法解析的内容");

// Connect 15 s, send 15 s, receive 120 s.
inline constexpr TransportTimeouts kLlmTimeouts {15000, 15000, 120000};

// The one call: checks the configuration (an http(s) base address, a model name), posts the system
// prompt and the user text to the endpoint made from the base address, and answers the first
// choice's text, trimmed. Fails with LlmException for a bad configuration, a failed request, a
// reply that is no JSON object and a reply without text.
QCoro::Task<QString> llmChatCompletion(LlmConfig config, QString systemPrompt, QString userText);

// POSTs body to endpoint ("Authorization: Bearer" + the trimmed key only when the key is not
// blank) and returns the reply's JSON object. Throws LlmException with the table's message for a
// failed request, and kLlmUnparsableReplyMessage for a reply that is no JSON object.
QCoro::Task<Json> llmPostChat(QUrl endpoint, QString key, Json body, TransportTimeouts timeouts = kLlmTimeouts);

// The message for a failed call (the model client's table).
QString llmFailureMessage(HttpFailureKind kind, const std::optional<HttpReply> &reply);
// The service's error text: "error"."message", else "error" itself, trimmed and not blank.
std::optional<QString> llmServerErrorText(const std::optional<HttpReply> &reply);
