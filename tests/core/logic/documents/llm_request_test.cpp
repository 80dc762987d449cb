/*
 * Checks the text rules around a chat-completion exchange: finding the endpoint, judging and
 * storing the config, building the request body, reading the reply, and carrying document blocks
 * there and back. Blocks go out as marker lines with their text beneath, and the decoder turns a
 * reply in that form back into blocks while holding it to the expected labels. Refused replies
 * surface as LlmFormatError, which formatErrorOf turns into a string so that a table row can
 * compare it.
 */
#include "core/local_time.h"
#include "core/logic/documents/llm_request.h"

#include <gtest/gtest.h>

namespace {

// An f that returns normally yields a fixed text, so a missing error shows up as a plain string
// mismatch. Exceptions of other types pass through and fail the test.
template<class F> QString formatErrorOf(F &&f)
{
    try {
        f();
    } catch (const LlmFormatError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The result is dereferenced unchecked, so the text must be valid JSON.
Json parse(const char *text)
{
    return *jsonutil::parse(QByteArray(text));
}

} // namespace

TEST(LlmRequest, EndpointRule)
{
    struct Case
    {
        const char *base;
        std::optional<QString> endpoint;
    };
    const Case cases[] = {
        {"https://api.example.com/v1/", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1/chat/completions/", "https://api.example.com/v1/chat/completions"},
        {"http://10.0.0.2:8080/api", "http://10.0.0.2:8080/api/v1/chat/completions"},
        {"  https://api.example.com//  ", "https://api.example.com/v1/chat/completions"},
        {"https://", "https:/v1/chat/completions"},
        {"HTTPS://api.example.com", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"api.example.com/v1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(resolveLlmEndpoint(QString::fromUtf8(c.base)), c.endpoint);
    }
}

TEST(LlmRequest, ConfigReadinessAndMapForm)
{
    // An empty key still counts as ready, while base and model must hold more than blanks; the
    // full-width space is a blank too.
    EXPECT_TRUE((LlmConfig {"https://a", "", "gpt"}).isReady());
    EXPECT_FALSE((LlmConfig {"https://a", "k", "   "}).isReady());
    EXPECT_FALSE((LlmConfig {"　", "k", "m"}).isReady());

    const LlmConfig c {"https://a", "secret", "m1"};
    EXPECT_EQ(jsonutil::dump(c.toJsonMap()), QStringLiteral(R"({"base":"https://a","key":"secret","model":"m1"})"));
    EXPECT_EQ(LlmConfig::fromJsonMap(c.toJsonMap()), c);
    // Absent and null fields both read as empty strings, but a value of another type, such as the
    // number 5, throws.
    EXPECT_EQ(LlmConfig::fromJsonMap(parse(R"({"model":"m","key":null})")), (LlmConfig {"", "", "m"}));
    EXPECT_THROW(LlmConfig::fromJsonMap(parse(R"({"base":5})")), LlmConfigTypeError);
    EXPECT_NE(qHash(c), qHash(LlmConfig {"https://a", "secret", "m2"}));
}

TEST(LlmRequest, ChatBodyShape)
{
    const Json body = buildLlmChatBody(QStringLiteral("m"), QStringLiteral("你是助手"), QStringLiteral("润色"));
    // Comparing the dumped text also pins the key order and puts the system message ahead of the
    // user one.
    EXPECT_EQ(jsonutil::dump(body),
        QStringLiteral(R"({"model":"m","messages":[{"role":"system","content":"你是助手"},)"
                       R"({"role":"user","content":"润色"}],"temperature":0.3,"stream":false})"));
}

TEST(LlmRequest, ReplyParsing)
{
    struct Case
    {
        const char *reply;
        const char *result; // nullptr: the empty-reply error
    };
    // The first choice's message content wins once trimmed. If it is blank or not a string, the
    // choice's text field is tried, so content 5 with text "x" gives "x". When neither yields
    // text, or choices is not an array holding an object, the reply counts as empty.
    const Case cases[] = {
        {R"({"choices":[{"message":{"role":"assistant","content":"  好的 \n"}}]})", "好的"},
        {R"({"choices":[{"message":{"content":"   "},"text":" 文本 "}]})", "文本"},
        {R"({"choices":[{"text":"旧接口"}]})", "旧接口"},
        {R"({"choices":[{"message":{"content":5},"text":"x"}]})", "x"},
        {R"({"choices":[]})", nullptr},
        {R"({"choices":{"message":{"content":"a"}}})", nullptr},
        {R"({"choices":["a"]})", nullptr},
        {R"({"choices":[{"message":{"content":""}}]})", nullptr},
        {R"({"error":{"message":"quota"}})", nullptr},
        {R"([1])", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const Json reply = parse(c.reply);
        if (c.result)
            EXPECT_EQ(parseLlmChatReply(reply), QString::fromUtf8(c.result));
        else
            EXPECT_EQ(formatErrorOf([&] { parseLlmChatReply(reply); }), u"模型未返回内容");
    }
}

TEST(LlmRequest, BlocksEncodeAsMarkerLines)
{
    // Text is trimmed of ordinary and full-width blanks, and lines are joined without a final
    // newline.
    EXPECT_EQ(encodeGovBlocksForPolish({{"h1", "  一、概述 "}, {"body", "　　正文"}}),
        QStringLiteral("<<<BLOCK h1>>>\n一、概述\n<<<BLOCK body>>>\n正文"));
    EXPECT_EQ(encodeGovBlocksForPolish({}), QString());
}

TEST(LlmRequest, PolishedBlocksDecode)
{
    const QStringList labels = {"h1", "body", "body"};
    // Chatter before the first marker is dropped. A marker line may have blanks around it, a
    // carriage return, and a tab or full-width space before the label. Newlines inside a block
    // survive, those at its ends do not.
    const QString reply = QStringLiteral("好的，以下是润色结果：\n"
                                         "<<<BLOCK h1>>>\n一、概述\n"
                                         "  <<<BLOCK \u3000body >>>  \r\n第一行\n第二行\n\n"
                                         "<<<BLOCK\tbody>>>\n　　第三段\n");
    const QList<PolishBlock> blocks = decodePolishedGovBlocks(reply, labels);
    // Stops the test here on a wrong count, since the indexing below needs three blocks.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0], (PolishBlock {"h1", "一、概述"}));
    EXPECT_EQ(blocks[1], (PolishBlock {"body", "第一行\n第二行"}));
    EXPECT_EQ(blocks[2], (PolishBlock {"body", "第三段"}));
}

TEST(LlmRequest, PolishedBlocksRefusals)
{
    struct Case
    {
        const char *name;
        QString reply;
        QStringList labels;
        const char *error;
    };
    // Labels repeat on purpose: the reordered reply holds the same labels equally often, so only a
    // comparison position by position can refuse it.
    const QStringList four = {"h1", "body", "h1", "body"};
    const Case cases[] = {
        {"no marker", "只是一段话", {"body"}, "模型未按结构返回（缺少块标记）"},
        {"marker in lower case", "<<<block body>>>\n正文", {"body"}, "模型未按结构返回（缺少块标记）"},
        {"text after the marker on its line", "<<<BLOCK body>>> 正文", {"body"}, "模型未按结构返回（缺少块标记）"},
        {"no blank before the label", "<<<BLOCKbody>>>\n正文", {"body"}, "模型未按结构返回（缺少块标记）"},
        {"three for four", "<<<BLOCK h1>>>\na\n<<<BLOCK body>>>\nb\n<<<BLOCK h1>>>\nc", four,
            "模型改变了段落结构（3 段 ≠ 原 4 段）"},
        {"order changed", "<<<BLOCK body>>>\na\n<<<BLOCK h1>>>\nb\n<<<BLOCK body>>>\nc\n<<<BLOCK h1>>>\nd", four,
            "模型改变了段落结构（块顺序错乱）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatErrorOf([&] { decodePolishedGovBlocks(c.reply, c.labels); }), QString::fromUtf8(c.error));
    }
}

TEST(LlmRequest, BodyIndent)
{
    // Blank text gets no indent at all. Other text ends up with exactly two full-width spaces,
    // whether it began with three or none.
    EXPECT_EQ(ensureBodyIndent(QString()), QString());
    EXPECT_EQ(ensureBodyIndent(QStringLiteral("   ")), QString());
    EXPECT_EQ(ensureBodyIndent(QStringLiteral("　　　文本")), QStringLiteral("　　文本"));
    EXPECT_EQ(ensureBodyIndent(QStringLiteral("文本")), QStringLiteral("　　文本"));
    EXPECT_EQ(stripBodyIndent(QStringLiteral(" 　　文本 ")), QStringLiteral("文本"));
}
