// The JSON gate reads the common texts (sync replies and records) on a quicker path of its own and
// leaves everything else to the library. Whatever path a text takes, it is accepted or refused as
// the library's own parser decides, and to the same value with the same number types.
#include "core/utils/json_deferred.h"
#include "core/utils/json_util.h"

#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string_view>

namespace {

// The value's shape with each number's kind, which == on values does not tell apart.
std::string typesOf(const Json &v)
{
    std::string out(1, char('a' + int(v.type())));
    if (v.is_array() || v.is_object()) {
        for (const Json &e : v)
            out += typesOf(e);
        out += ';';
    }
    return out;
}

void expectAsTheLibrary(const std::string &text)
{
    const Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    const std::optional<Json> ours = jsonutil::parse(text);
    ASSERT_EQ(ours.has_value(), !reference.is_discarded()) << text;
    if (!ours)
        return;
    EXPECT_EQ(*ours, reference) << text;
    EXPECT_EQ(typesOf(*ours), typesOf(reference)) << text;
    EXPECT_EQ(ours->dump(), reference.dump()) << text;
}

// A copy of text with one to three bytes erased, inserted or replaced from the alphabet.
std::string damaged(std::string text, QRandomGenerator &random, const std::string &alphabet)
{
    const int edits = 1 + int(random.bounded(3));
    for (int k = 0; k < edits; ++k) {
        const std::size_t at = random.bounded(quint32(text.size()));
        switch (random.bounded(3)) {
        case 0:
            text.erase(at, 1);
            break;
        case 1:
            text.insert(at, 1, alphabet[random.bounded(quint32(alphabet.size()))]);
            break;
        default:
            text[at] = alphabet[random.bounded(quint32(alphabet.size()))];
            break;
        }
    }
    return text;
}

const char *const kTexts[] = {
    "",
    "   ",
    "0",
    "-0",
    "01",
    "-01",
    "-",
    "1.5",
    "-2e3",
    "1E3",
    "123456789012345678",
    "-123456789012345678",
    "1234567890123456789",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775809",
    "true",
    "tru",
    "false ",
    "null",
    "nulls",
    "[1,]",
    "[,1]",
    "[1 2]",
    "{}",
    "[]",
    " [ [ [ ] ] , { } ] ",
    R"({"a":1,"a":2,"b":[true,false,null]})",
    R"({ "a" : [ 1 , { "b" : "c" } ] } )",
    R"({"a" 1})",
    R"({"a":})",
    R"({1:2})",
    R"({"a":1,})",
    R"({"a":1}x)",
    "1 2",
    R"("\"\\\/\b\f\n\r\t")",
    R"("\u4e2d\u6587")",
    R"("\ud83d\ude00")",
    R"("\ud83d")",
    R"("\x")",
    "\"a\tb\"",
    "\"a\x01\"",
    "\"\x7f\"",
    "\"中文，全角“引号”\"",
    "\"\xC0\x80\"",
    "\"\xC2\x80\"",
    "\"\xE0\x9F\xBF\"",
    "\"\xE0\xA0\x80\"",
    "\"\xED\x9F\xBF\"",
    "\"\xED\xA0\x80\"",
    "\"\xEF\xBF\xBF\"",
    "\"\xF0\x8F\xBF\xBF\"",
    "\"\xF0\x9F\x98\x80\"",
    "\"\xF4\x8F\xBF\xBF\"",
    "\"\xF4\x90\x80\x80\"",
    "\"\xF5\x80\x80\x80\"",
    "\"\xE4\xB8\"",
    "\"\x80\"",
    "\xEF\xBB\xBF[1]",
    "\"unterminated",
    R"({"data":{"work_tasks_data":"[{\"id\":1,\"name\":\"第1项\",\"progress\":0}]","n":null}})",
};

// A small sync reply (a key's records as escaped JSON inside the reply's JSON), and the bytes its
// damaged copies are made with.
const std::string kSyncReply
    = R"({"ok":true,"data":{"work_tasks_data":"[{\"id\":7,\"name\":\"起草\\\"通知\\\"\",\"progress\":-3,)"
      R"(\"deadline\":\"2027-06-01T18:00:00.000\",\"detail\":\"{\\\"place\\\":\\\"三楼\\\"}\"}]",)"
      R"("work_module_x":"[]","n":12,"f":[1,{"g":"h\n"}]}})";
const std::string kReplyAlphabet
    = std::string("{}[]\":,\\ -0123456789.eEtrufalsn\t\x01\x7f") + "\xC2\xE4\xED\xF0\xBF\x80";

// The unit long strings are made of: 37 bytes, so that escapes and characters of two to four bytes
// fall at every offset of the places a long string is cut.
const std::string kUnit = "ab\\\"cd\\\\e\\n中文f\xC3\xA9g\xF0\x9F\x98\x80h\\/ij klmnop";

// String content of at least `bytes` bytes.
std::string longContent(std::size_t bytes)
{
    std::string content;
    while (content.size() < bytes)
        content += kUnit;
    return content;
}

} // namespace

TEST(JsonQuickParse, EdgeTextsAreReadAsTheLibraryReadsThem)
{
    for (const char *text : kTexts)
        expectAsTheLibrary(text);
}

TEST(JsonQuickParse, DamagedCopiesOfASyncReplyAreReadAsTheLibraryReadsThem)
{
    const std::string &reply = kSyncReply;
    expectAsTheLibrary(reply);
    QRandomGenerator random(35);
    const std::string &alphabet = kReplyAlphabet;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = damaged(reply, random, alphabet);
        expectAsTheLibrary(text);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// A list read an element at a time, as a pull reads a key's records: accepted exactly when the
// whole text is, and to the same elements. Texts it does not split are read whole by the caller.
void expectSplitAsTheWhole(const std::string &text)
{
    const auto ranges = jsonutil::arrayElementRanges(text.data(), text.data() + text.size(), 64);
    if (!ranges)
        return;
    const std::optional<Json> whole = jsonutil::parse(text);
    std::vector<Json> elements;
    bool all = true;
    for (const auto &[begin, end] : *ranges) {
        std::optional<Json> e = jsonutil::parseRange(text.data() + begin, text.data() + end);
        if (!e) {
            all = false;
            break;
        }
        elements.push_back(std::move(*e));
    }
    ASSERT_EQ(all, whole.has_value()) << text;
    if (!whole)
        return;
    ASSERT_TRUE(whole->is_array()) << text;
    ASSERT_EQ(elements.size(), whole->size()) << text;
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i], (*whole)[i]) << text;
}

} // namespace

TEST(JsonQuickParse, ListsReadAnElementAtATimeAreAcceptedExactlyAsAWholeRead)
{
    const std::string list = R"([{"id":7,"name":"起草\"通知\"，[见附件]","progress":-3,"tags":["a,b","c]"]},)"
                             R"( 12 , "x\\" , [[1,{"a":[]}],{}] ,null,{"detail":"{\"place\":\"三楼\"}"}])";
    for (const char *plain : {"[]", " [ ] ", "[1]", "[[],{}]"}) {
        EXPECT_TRUE(jsonutil::arrayElementRanges(plain, plain + std::strlen(plain), 64).has_value()) << plain;
        expectSplitAsTheWhole(plain);
    }
    ASSERT_TRUE(jsonutil::arrayElementRanges(list.data(), list.data() + list.size(), 64).has_value());
    ASSERT_EQ(jsonutil::arrayElementRanges(list.data(), list.data() + list.size(), 64)->size(), 6U);
    expectSplitAsTheWhole(list);
    for (const char *text : kTexts)
        expectSplitAsTheWhole(std::string("[") + text + "]");
    for (const char *refused : {"[1,,2]", "[1,]", "[,1]", "{\"a\":1}", "[1] x", "[\"open", "[1}", "[[[1]]]"}) {
        const std::size_t n = std::strlen(refused);
        const bool tooDeep = std::string_view(refused) == "[[[1]]]";
        EXPECT_FALSE(jsonutil::arrayElementRanges(refused, refused + n, tooDeep ? 2 : 64).has_value()) << refused;
    }
    QRandomGenerator random(36);
    const std::string alphabet = std::string("{}[]\":,\\ -0123456789.eEtrufalsn\t\x01") + "\xC2\xE4\xBF\x80";
    for (int i = 0; i < 4000; ++i) {
        const std::string text = damaged(list, random, alphabet);
        expectSplitAsTheWhole(text);
        if (HasFatalFailure())
            return;
    }
}

// A string of hundreds of kilobytes (a key's records in a sync reply) is read in parts on several
// threads; damage anywhere, at the places it is cut above all, is found as the library finds it.
TEST(JsonQuickParse, LongStringsReadInPartsAreReadAsTheLibraryReadsThem)
{
    const std::string content = longContent(700 * 1024);
    const std::string head = R"({"ok":true,"data":{"a":")";
    const std::string reply = head + content + R"(","b":"short","c":")" + content.substr(0, kUnit.size() * 8300)
        + R"(","n":[1,2]}})";
    expectAsTheLibrary(reply);
    ASSERT_TRUE(jsonutil::parse(reply).has_value());
    EXPECT_EQ(jsonutil::parse(reply)->at("data").at("a").get_ref<const std::string &>().size(),
        Json::parse(reply).at("data").at("a").get_ref<const std::string &>().size());

    QRandomGenerator random(37);
    const std::string alphabet = std::string("\"\\ a\x01") + "\xC3\xE4\xF0\x80\xBF";
    std::vector<std::size_t> places;
    for (std::size_t cut = head.size() + 64 * 1024; cut < reply.size(); cut += 256 * 1024) {
        for (int d = -6; d <= 6; ++d)
            places.push_back(std::size_t(std::ptrdiff_t(cut) + d));
    }
    for (int i = 0; i < 40; ++i)
        places.push_back(random.bounded(quint32(reply.size())));
    for (const std::size_t at : places) {
        for (int k = 0; k < 2; ++k) {
            std::string text = reply;
            text[at] = alphabet[random.bounded(quint32(alphabet.size()))];
            const Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
            const std::optional<Json> ours = jsonutil::parse(text);
            ASSERT_EQ(ours.has_value(), !reference.is_discarded()) << "damaged at " << at;
            if (ours) {
                ASSERT_EQ(*ours, reference) << "damaged at " << at;
            }
        }
    }
}

namespace {

// A text read with its long strings left unread, then each of them read: valid exactly when the
// library finds the whole text valid, and then to the library's value.
void expectDeferredAsTheLibrary(const std::string &text, std::size_t deferBytes)
{
    const Json reference = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    std::vector<jsonutil::DeferredString> deferred;
    std::optional<Json> ours = jsonutil::parseDeferring(text.data(), text.data() + text.size(), deferBytes, 2, deferred);
    bool valid = ours.has_value();
    std::map<std::size_t, std::string> read;
    for (const jsonutil::DeferredString &at : deferred) {
        std::optional<std::string> s = jsonutil::readDeferred(text.data(), at);
        valid = valid && s.has_value();
        if (s)
            read[at.begin] = std::move(*s);
    }
    ASSERT_EQ(valid, !reference.is_discarded()) << text.substr(0, 200);
    if (!valid)
        return;
    // The placeholders stand only at the second level.
    if (ours->is_object()) {
        for (Json &member : *ours) {
            if (!member.is_object())
                continue;
            for (Json &value : member) {
                if (const auto at = jsonutil::deferredString(value))
                    value = read.at(at->begin);
            }
        }
    }
    ASSERT_EQ(*ours, reference) << text.substr(0, 200);
}

} // namespace

// A pull reply read with its keys' texts left for later: what is accepted and what each text reads
// to is what a whole read gives, whatever the damage and wherever an escape falls.
TEST(JsonDeferredRead, LongStringsLeftUnreadAreAcceptedAndReadAsAWholeRead)
{
    for (const char *text : kTexts)
        expectDeferredAsTheLibrary(std::string(R"({"d":{"k":)") + text + "}}", 2);

    // Runs of backslashes and quotes at every offset of the blocks the end of a string is looked for in.
    for (int lead = 0; lead < 140; ++lead) {
        for (int slashes = 0; slashes <= 5; ++slashes) {
            const std::string body = std::string(std::size_t(lead), 'a') + std::string(std::size_t(slashes), '\\');
            for (const std::string tail : {"\"", "\"b\"", "n\"", "\\\"x\""}) {
                expectDeferredAsTheLibrary(R"({"d":{"k":")" + body + tail + R"(,"z":1}})", 2);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // With long texts elsewhere too, and a member named like the data.
    const std::string reply
        = kSyncReply.substr(0, kSyncReply.size() - 1) + R"(,"x":{"y":"a long one elsewhere"},"data2":"s"})";
    expectDeferredAsTheLibrary(reply, 8);
    QRandomGenerator random(41);
    for (int i = 0; i < 4000; ++i) {
        expectDeferredAsTheLibrary(damaged(reply, random, kReplyAlphabet), 8);
        if (HasFatalFailure())
            return;
    }
}

// A text of hundreds of kilobytes whose end is known is read in as many parts as there are threads;
// damage at any place, near the parts' cuts above all, is found as the library finds it.
TEST(JsonDeferredRead, ALongStringReadInPartsBetweenKnownEndsIsReadAsTheLibraryReadsIt)
{
    const std::string content = longContent(300 * 1024);
    const std::string head = R"({"ok":true,"data":{"a":")";
    const std::string reply = head + content + R"(","b":"short","a2":")" + content.substr(0, kUnit.size() * 3000) + R"("}})";
    expectDeferredAsTheLibrary(reply, 64 * 1024);

    QRandomGenerator random(43);
    const std::string alphabet = std::string("\"\\ a\x01") + "\xC3\xE4\xF0\x80\xBF";
    // Near every place the first text is cut into parts (as many as twice the threads, none under
    // 64 KB), and at random places.
    const std::size_t part = std::max<std::size_t>(64 * 1024, content.size() / std::size_t(2 * QThread::idealThreadCount()));
    std::vector<std::size_t> places;
    for (std::size_t cut = head.size() + part; cut < head.size() + content.size(); cut += part) {
        for (int d = -4; d <= 4; ++d)
            places.push_back(std::size_t(std::ptrdiff_t(cut) + d));
    }
    for (int i = 0; i < 30; ++i)
        places.push_back(random.bounded(quint32(reply.size())));
    for (const std::size_t at : places) {
        std::string text = reply;
        text[at] = alphabet[random.bounded(quint32(alphabet.size()))];
        expectDeferredAsTheLibrary(text, 64 * 1024);
        if (HasFatalFailure())
            return;
    }
}

// A text written as a JSON string straight into bytes is what dumping it as a value writes: every
// character below 0x80, pairs and lone halves of surrogates, and a pair across the parts a long
// text is converted in.
TEST(JsonQuickParse, QuotedTextIsWhatDumpWrites)
{
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c)
        ascii += QChar(c);
    QString across(65535, QLatin1Char('a'));
    across += QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("尾\"");
    const QString texts[] = {QString(), ascii, QStringLiteral("任务：起草通知\n\t\\"),
        QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xD83D)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xDE00), QString(QChar(0xD83D)), across,
        across + QString(65536 - 2, QLatin1Char('b')) + QChar(0xD83D)};
    for (const QString &text : texts) {
        QByteArray out("x");
        jsonutil::appendQuotedUtf8(out, text);
        EXPECT_EQ(out, "x" + jsonutil::dumpUtf8(Json(text.toStdString()))) << text.size();
    }
}
