// The parts of a chat-completions exchange that need no network: the user's service
// configuration, the endpoint made from its base URL, the request body, the reading of the reply,
// and the block protocol by which several report blocks travel in one request and come back in the
// same structure.
#pragma once

#include "core/utils/json_util.h"
#include "platform/async/app_error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A reply that does not have the shape the exchange needs.
class LlmFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A stored configuration value that is not a text.
class LlmConfigTypeError : public AppError
{
public:
    using AppError::AppError;
};

struct LlmConfig
{
    QString base; // base URL as typed (the settings trim it before saving)
    QString key; // API key; may be empty
    QString model; // model name

    // Base and model are filled; a service may need no key.
    bool isReady() const;
    Json toJsonMap() const;
    // Absent or null keys read as empty; a value of another type raises LlmConfigTypeError.
    static LlmConfig fromJsonMap(const Json &map);

    bool operator==(const LlmConfig &) const = default;
};

std::size_t qHash(const LlmConfig &config, std::size_t seed = 0);

// The chat-completions URL of a base URL, or none when the base is blank or not http(s).
std::optional<QString> resolveLlmEndpoint(const QString &base);
// {"model", "messages": [system, user], "temperature": 0.3, "stream": false}
Json buildLlmChatBody(const QString &model, const QString &systemPrompt, const QString &userText);
// The first choice's message content (or text), trimmed; LlmFormatError "模型未返回内容" otherwise.
QString parseLlmChatReply(const Json &reply);

// A block is a label (ASCII letters, digits, underscores) and its text.
using PolishBlock = std::pair<QString, QString>;

// Marker lines "<<<BLOCK label>>>" each followed by the block's trimmed text, joined by line feeds.
QString encodeGovBlocksForPolish(const QList<PolishBlock> &blocks);
// The blocks of a reply, one per expected label in the same order; LlmFormatError when the model
// dropped the markers or changed the number or order of the blocks.
QList<PolishBlock> decodePolishedGovBlocks(const QString &reply, const QStringList &expectedLabels);

// The text trimmed, whatever indent of ideographic spaces it had.
QString stripBodyIndent(const QString &text);
// The text with exactly one two-character indent ("　　"); the empty text stays empty.
QString ensureBodyIndent(const QString &text);
