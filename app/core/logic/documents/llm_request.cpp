/*
 * Prepares requests for a chat-completions style language model and reads its replies. A base
 * address is completed to an endpoint, two prompts become the request body, and the reply is
 * reduced to its text. For polishing, blocks are encoded under marker lines and the model's answer
 * is decoded against the expected labels, so changed structure is refused. Malformed data surfaces
 * as typed exceptions with user-facing messages, while an unusable address gives an empty
 * optional.
 */
#include "core/logic/documents/llm_request.h"

#include "core/utils/text_util.h"

#include <QHash>

bool LlmConfig::isReady() const
{
    // The key is not required, so a server that needs none can be used.
    return !textutil::isBlank(base) && !textutil::isBlank(model);
}

Json LlmConfig::toJsonMap() const
{
    Json map = Json::object();
    map["base"] = jsonutil::toStd(base);
    map["key"] = jsonutil::toStd(key);
    map["model"] = jsonutil::toStd(model);
    return map;
}

namespace {

// A missing or null member, or a map that is not an object, reads as empty text. A value of
// another type throws, so a number stored as the key is reported and not silently lost.
QString textMember(const Json &map, const char *name)
{
    if (!map.is_object())
        return QString();
    const auto it = map.find(name);
    if (it == map.end() || it->is_null())
        return QString();
    if (!it->is_string())
        throw LlmConfigTypeError(QStringLiteral("模型配置的 %1 应为文本").arg(QLatin1String(name)));
    return jsonutil::toQ(it->get<std::string>());
}

bool isLabelChar(QChar c)
{
    // ASCII only: a label with Chinese characters or a hyphen makes the line ordinary text.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// "  <<<BLOCK  h1 >>>  " gives "h1"; any other line none.
std::optional<QString> markerLabel(const QString &line)
{
    static const QString keyword = QStringLiteral("<<<BLOCK");
    static const QString close = QStringLiteral(">>>");
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && textutil::isTrimmable(line.at(i)))
        ++i;
    if (QStringView(line).mid(i, keyword.size()) != keyword)
        return std::nullopt;
    i += keyword.size();
    const qsizetype spaceStart = i;
    while (i < n && textutil::isTrimmable(line.at(i)))
        ++i;
    // At least one blank must separate keyword and label, so "<<<BLOCKh1>>>" is no marker.
    if (i == spaceStart)
        return std::nullopt;
    const qsizetype labelStart = i;
    while (i < n && isLabelChar(line.at(i)))
        ++i;
    if (i == labelStart)
        return std::nullopt;
    const QString label = line.mid(labelStart, i - labelStart);
    while (i < n && textutil::isTrimmable(line.at(i)))
        ++i;
    if (QStringView(line).mid(i, close.size()) != close)
        return std::nullopt;
    i += close.size();
    while (i < n && textutil::isTrimmable(line.at(i)))
        ++i;
    // Anything after the closing signs disqualifies the line, so text that merely starts with a
    // marker stays in its block.
    if (i != n)
        return std::nullopt;
    return label;
}

} // namespace

LlmConfig LlmConfig::fromJsonMap(const Json &map)
{
    return LlmConfig {textMember(map, "base"), textMember(map, "key"), textMember(map, "model")};
}

std::size_t qHash(const LlmConfig &config, std::size_t seed)
{
    return qHashMulti(seed, config.base, config.key, config.model);
}

std::optional<QString> resolveLlmEndpoint(const QString &base)
{
    QString url = textutil::trimmed(base);
    if (url.isEmpty())
        return std::nullopt;
    if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
        return std::nullopt;
    // Trailing slashes go before the suffix tests, so a base ending in "/v1//" is seen as ending
    // in "/v1" and gets only "/chat/completions" added. A full endpoint is returned as it is.
    while (url.endsWith(u'/'))
        url.chop(1);
    if (url.endsWith(QStringLiteral("/chat/completions")))
        return url;
    if (url.endsWith(QStringLiteral("/v1")))
        return url + QStringLiteral("/chat/completions");
    return url + QStringLiteral("/v1/chat/completions");
}

Json buildLlmChatBody(const QString &model, const QString &systemPrompt, const QString &userText)
{
    Json system = Json::object();
    system["role"] = "system";
    system["content"] = jsonutil::toStd(systemPrompt);
    Json user = Json::object();
    user["role"] = "user";
    user["content"] = jsonutil::toStd(userText);

    Json body = Json::object();
    body["model"] = jsonutil::toStd(model);
    body["messages"] = Json::array({system, user});
    body["temperature"] = 0.3;
    // Asks for the reply as one JSON object, the form parseLlmChatReply reads, and not as a stream
    // of pieces.
    body["stream"] = false;
    return body;
}

QString parseLlmChatReply(const Json &reply)
{
    auto nonBlankText = [](const Json &object, const char *name) -> std::optional<QString> {
        if (!object.is_object())
            return std::nullopt;
        const auto it = object.find(name);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
        const QString text = textutil::trimmed(jsonutil::toQ(it->get<std::string>()));
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };

    // Only the first choice counts. Its message content is tried first, then its plain "text"
    // member, so blank content can still be followed by usable text. Every other shape ends in the
    // throw below.
    if (reply.is_object()) {
        const auto choices = reply.find("choices");
        if (choices != reply.end() && choices->is_array() && !choices->empty() && choices->front().is_object()) {
            const Json &first = choices->front();
            const auto message = first.find("message");
            if (message != first.end()) {
                if (auto content = nonBlankText(*message, "content"))
                    return *content;
            }
            if (auto text = nonBlankText(first, "text"))
                return *text;
        }
    }
    throw LlmFormatError(QStringLiteral("模型未返回内容"));
}

QString encodeGovBlocksForPolish(const QList<PolishBlock> &blocks)
{
    QStringList parts;
    for (const auto &[label, text] : blocks)
        parts << QStringLiteral("<<<BLOCK ") + label + QStringLiteral(">>>\n") + textutil::trimmed(text);
    return parts.join(u'\n');
}

QList<PolishBlock> decodePolishedGovBlocks(const QString &reply, const QStringList &expectedLabels)
{
    QList<PolishBlock> blocks;
    const QStringList lines = reply.split(u'\n');
    for (const QString &line : lines) {
        // A marker opens a block and the lines after it collect there. Anything before the first
        // marker, such as a polite introduction by the model, is dropped.
        if (const auto label = markerLabel(line)) {
            blocks.append({*label, QString()});
        } else if (!blocks.isEmpty()) {
            blocks.last().second += line + u'\n';
        }
    }
    if (blocks.isEmpty())
        throw LlmFormatError(QStringLiteral("模型未按结构返回（缺少块标记）"));
    // The count is checked before the loop indexes both lists by the same position.
    if (blocks.size() != expectedLabels.size())
        throw LlmFormatError(
            QStringLiteral("模型改变了段落结构（%1 段 ≠ 原 %2 段）").arg(blocks.size()).arg(expectedLabels.size()));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // Labels must match exactly and in order. With "h1", "body" expected, a reply of "body",
        // "h1" passes the count but fails at the first block.
        if (blocks[i].first != expectedLabels[i])
            throw LlmFormatError(QStringLiteral("模型改变了段落结构（块顺序错乱）"));
        // Also removes the line feed that collecting added after the last line.
        blocks[i].second = textutil::trimmed(blocks[i].second);
    }
    return blocks;
}

QString stripBodyIndent(const QString &text)
{
    return textutil::trimmed(text);
}

QString ensureBodyIndent(const QString &text)
{
    const QString stripped = stripBodyIndent(text);
    // Blank text stays empty and does not turn into a lone indent.
    if (stripped.isEmpty())
        return stripped;
    return QStringLiteral("　　") + stripped;
}
