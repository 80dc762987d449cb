/*
 * Checks how task suggestions are drawn from document text, by fixed rules and by a chat model,
 * and how the chosen ones become task rows. The small coroutines and scripted calls at the top
 * stand in for the model and the database, so most tests run without a network; one sends a real
 * request to a loopback server. Tests that depend on the current date run under a manual clock,
 * because a date without a year takes its year from that clock. The order of the tests follows the
 * data: rules and date patterns, titles, parsing of model replies, the choice between model and
 * rules, then rows and inserts. The last two tests guard parsing time on long runs of blanks.
 */
#include "core/logic/tasks/task_suggestions.h"

#include "core/db/tasks.h"
#include "core/local_time.h"
#include "core/network/llm_client.h"
#include "core/utils/text_util.h"
#include "platform/async/clock.h"
#include "support/await_task.h"
#include "support/growth.h"
#include "support/loopback_server.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using testsupport::await;

namespace {

const QString kTask = QStringLiteral("任务");

// A date without a time of day is expected to mean the last second of that day, so the deadlines
// expected in these tests are built here.
QDateTime eod(int y, int m, int d)
{
    return at(y, m, d, 23, 59, 59);
}

// The defaults describe a suggestion about which only the title is known: no deadline, no detail
// and the category 任务. A test that leaves an argument out therefore also checks the fallback
// value.
TaskSuggestion suggestion(const QString &title, std::optional<QDateTime> deadline = std::nullopt,
    const QString &detail = QString(), const QString &category = QStringLiteral("任务"))
{
    return TaskSuggestion {title, deadline, detail, category};
}

// The reply is taken by value because a coroutine keeps its parameters in its own frame. A
// reference could dangle if the task were resumed after the caller's string is gone.
QCoro::Task<QString> answer(QString reply)
{
    co_return reply;
}

// Kept apart from the lambda that calls it, so that lambda stays an ordinary function: its
// captures are used up before this coroutine starts, and the id lives on in the coroutine's frame.
QCoro::Task<qint64> giveId(qint64 id)
{
    co_return id;
}

// The chat call as the document sheet passes it: the model client's endpoint, body and reply reading.
QCoro::Task<QString> chatThroughClient(LlmConfig config, QString systemPrompt, QString userText)
{
    // The result is dereferenced unchecked, so the caller must pass a base address that resolves.
    // The loopback address used with this function does.
    const QUrl endpoint(*resolveLlmEndpoint(config.base));
    const Json body = buildLlmChatBody(textutil::trimmed(config.model), systemPrompt, userText);
    auto pending = llmPostChat(endpoint, config.key, body);
    const Json reply = co_await pending;
    co_return parseLlmChatReply(reply);
}

QCoro::Task<QString> failWith(QString message)
{
    throw LlmException(message);
    // Not reached, but needed: the co_return is what makes this function a coroutine. Without it
    // the exception would leave the call itself instead of being stored in the task and rethrown
    // when awaited, which is a separate case with its own test.
    co_return QString();
}

// The arguments of one chat call, in the order the call receives them, so that a test can compare
// them after the call has ended.
struct ChatCall
{
    LlmConfig config;
    QString systemPrompt;
    QString userText;
};

// A chat call that records what it was asked and answers with reply, or fails with failure.
LlmChatFunction scriptedChat(
    std::shared_ptr<QList<ChatCall>> calls, QString reply, std::optional<QString> failure = std::nullopt)
{
    // The captures are copies, so the function can outlive the caller's strings. The list is
    // shared through the pointer, which lets the test read what was recorded even if the function
    // object itself was copied.
    return [calls, reply, failure](LlmConfig config, QString systemPrompt, QString userText) {
        // Recorded before the outcome is chosen, so a call that is going to fail is counted as
        // well.
        calls->append({config, systemPrompt, userText});
        return failure ? failWith(*failure) : answer(reply);
    };
}

// Base, key and model are all filled in. A test that needs a configuration that is not ready
// starts from this one and blanks the model.
const LlmConfig kReady {QStringLiteral("https://llm.example"), QStringLiteral("sk"), QStringLiteral("m1")};

// Text in which the rules find exactly one task, and text in which they find none.
const QString kRuleText = QStringLiteral("一、各单位须于5月20日前报送材料，逾期不候");
// At thirteen characters the text is not dropped for being short; it gives nothing because it
// holds neither a word of obligation nor a date.
const QString kNothing = QStringLiteral("这是一段普通的说明文字而已");

// Read on Wednesday 11 March 2026 unless a test moves the clock.
struct TaskSuggestionsTest : ::testing::Test
{
    // Must stay declared before scoped, which is given its address: members are built in
    // declaration order and destroyed in reverse, so the clock exists for as long as it is
    // installed.
    async::ManualClock clock {at(2026, 3, 11, 10, 0)};
    async::ScopedClock scoped {&clock};
};

} // namespace

// Feeds single lines to the rules and compares title, deadline, detail and category. The detail is
// the whole line with only the outer blanks removed, so it still holds the list marker and the
// clause that the title loses.
TEST_F(TaskSuggestionsTest, RulesFindLinesOfObligationOrDates)
{
    struct Case
    {
        QString line;
        std::optional<TaskSuggestion> expected; // none: the line gives nothing
    };
    // Days past the end of a month are carried over: February 2026 has 28 days, so day 30 is two
    // days beyond it and gives 2 March. Numbers that fit no month or day, such as 13月40日, give no
    // date, and that line has no word of obligation to save it either.
    const Case cases[] = {
        {kRuleText, suggestion(QStringLiteral("各单位须于5月20日前报送材料"), eod(2026, 5, 20), kRuleText)},
        {QStringLiteral("（三）召开全体会议：研究部署下一阶段工作"),
            suggestion(QStringLiteral("召开全体会议"), std::nullopt,
                QStringLiteral("（三）召开全体会议：研究部署下一阶段工作"), QStringLiteral("会议"))},
        {QStringLiteral("完成报送工"), std::nullopt}, // five characters
        {QStringLiteral("  本周安排如下说明  "), std::nullopt}, // neither a word of obligation nor a date
        {QStringLiteral("2026年4月1日 春季运动会"),
            suggestion(
                QStringLiteral("2026年4月1日 春季运动会"), eod(2026, 4, 1), QStringLiteral("2026年4月1日 春季运动会"))},
        {QStringLiteral("\u3000材料于2026/04/03报市局\u3000"),
            suggestion(
                QStringLiteral("材料于2026/04/03报市局"), eod(2026, 4, 3), QStringLiteral("材料于2026/04/03报市局"))},
        // "3." reads as a list marker, so the title loses it.
        {QStringLiteral("3.25前将名单发至邮箱"),
            suggestion(QStringLiteral("25前将名单发至邮箱"), eod(2026, 3, 25), QStringLiteral("3.25前将名单发至邮箱"))},
        {QStringLiteral("3月底前完成自查"),
            suggestion(QStringLiteral("3月底前完成自查"), eod(2026, 3, 31), QStringLiteral("3月底前完成自查"))},
        // An out-of-range year passes to the next pattern, which reads the month and day.
        {QStringLiteral("1999年3月5日起施行本办法"),
            suggestion(QStringLiteral("1999年3月5日起施行本办法"), eod(2026, 3, 5),
                QStringLiteral("1999年3月5日起施行本办法"))},
        // 30 February runs on into March.
        {QStringLiteral("请于2月30日前报送"),
            suggestion(QStringLiteral("请于2月30日前报送"), eod(2026, 3, 2), QStringLiteral("请于2月30日前报送"))},
        {QStringLiteral("2026年\u30005月\u300020日 报到"),
            suggestion(QStringLiteral("2026年\u30005月\u300020日 报到"), eod(2026, 5, 20),
                QStringLiteral("2026年\u30005月\u300020日 报到"))},
        {QStringLiteral("13月40日的安排说明"), std::nullopt},
        {QStringLiteral("- 做好安全保卫工作；确保万无一失"),
            suggestion(
                QStringLiteral("做好安全保卫工作"), std::nullopt, QStringLiteral("- 做好安全保卫工作；确保万无一失"))},
        // The first keyword of the table decides, not the first in the line.
        {QStringLiteral("做好物资采购会议筹备"),
            suggestion(QStringLiteral("做好物资采购会议筹备"), std::nullopt, QStringLiteral("做好物资采购会议筹备"),
                QStringLiteral("会议"))},
        {QStringLiteral("复函市局说明情况要求"),
            suggestion(QStringLiteral("复函市局说明情况要求"), std::nullopt, QStringLiteral("复函市局说明情况要求"),
                QStringLiteral("公文"))},
        {QStringLiteral("印章使用须于周五登记"),
            suggestion(QStringLiteral("印章使用须于周五登记"), std::nullopt, QStringLiteral("印章使用须于周五登记"),
                QStringLiteral("用章"))},
        {QStringLiteral("赴外地出差考察须于周五前报批"),
            suggestion(QStringLiteral("赴外地出差考察须于周五前报批"), std::nullopt,
                QStringLiteral("赴外地出差考察须于周五前报批"), QStringLiteral("外出"))},
        // A title under three characters is dropped.
        {QStringLiteral("1. 汇总：各科室材料"), std::nullopt},
    };
    for (const Case &c : cases) {
        const QList<TaskSuggestion> got = extractTaskSuggestionsByRules(c.line);
        if (!c.expected) {
            EXPECT_TRUE(got.isEmpty()) << c.line.toStdString() << " gave " << got.value(0).title.toStdString();
            // A row without an expected suggestion has no fields to compare, and the optional must
            // not be dereferenced below.
            continue;
        }
        // An assertion, not an expectation, because the lines below index the first element. A
        // failure here ends the whole test, so later rows are then not checked.
        ASSERT_EQ(got.size(), 1) << c.line.toStdString();
        EXPECT_EQ(got[0].title, c.expected->title) << c.line.toStdString();
        EXPECT_EQ(got[0].deadline, c.expected->deadline) << c.line.toStdString();
        EXPECT_EQ(got[0].detail, c.expected->detail) << c.line.toStdString();
        EXPECT_EQ(got[0].category, c.expected->category) << c.line.toStdString();
    }
}

// Covers the two limits on what one document can give: a title is listed once, and the list ends
// at twenty.
TEST_F(TaskSuggestionsTest, RulesDropRepeatedTitlesAndStopAtTwenty)
{
    // The two titles differ only by a blank, which does not count when titles are compared. The
    // first one wins and keeps its blank. The empty line between them and the \r\n at the end add
    // nothing.
    const auto twice = extractTaskSuggestionsByRules(QStringLiteral("报送 材料的通知要求\n\n报送材料的通知要求\r\n"));
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice[0].title, QStringLiteral("报送 材料的通知要求"));

    QStringList lines;
    // Twenty-five different titles, so the limit is what shortens the list and not the check for
    // repeats. The twentieth line being last shows that the earliest lines are kept.
    for (int i = 1; i <= 25; ++i)
        lines << QStringLiteral("第%1项工作要求按时完成").arg(i);
    const auto many = extractTaskSuggestionsByRules(lines.join(u'\n'));
    ASSERT_EQ(many.size(), 20);
    EXPECT_EQ(many.last().title, QStringLiteral("第20项工作要求按时完成"));
}

// A month without a year belongs to the current year unless it lies ten or more months before the
// current month; then next year is meant. The first part asks the year function directly, the
// second goes through the line rules.
TEST_F(TaskSuggestionsTest, MonthsWithoutAYearTakeTheNearestYear)
{
    struct Case
    {
        QDateTime now;
        int month;
        int year;
    };
    // Only the months are compared, not the days. November minus January is 10 and gives 2027,
    // while on 31 October the difference is 9 and the year stays 2026. There is no step back: in
    // January, month 12 is December of the same year.
    const Case cases[] = {
        {at(2026, 12, 5), 1, 2027},
        {at(2026, 12, 5), 2, 2027},
        {at(2026, 12, 5), 3, 2026}, // December minus March is 9
        {at(2026, 11, 1), 1, 2027},
        {at(2026, 10, 31), 1, 2026},
        {at(2026, 1, 2), 12, 2026},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_nearYear(c.month, c.now), c.year) << c.now.toString(Qt::ISODate).toStdString() << " " << c.month;

    // The rules take no time argument, so moving the scoped clock is the only way to change the
    // year they choose. From December, 1月底 is 31 January 2027, while 3月底 stays in 2026 although
    // that day has passed.
    clock.setNow(at(2026, 12, 5, 9, 0));
    EXPECT_EQ(extractTaskSuggestionsByRules(QStringLiteral("1月底前完成")).value(0).deadline, eod(2027, 1, 31));
    EXPECT_EQ(extractTaskSuggestionsByRules(QStringLiteral("3月底前完成")).value(0).deadline, eod(2026, 3, 31));
    EXPECT_EQ(extractTaskSuggestionsByRules(QStringLiteral("12月底前完成")).value(0).deadline, eod(2026, 12, 31));
}

// Tries the date patterns one at a time, which shows what each accepts without another pattern
// stepping in. In a whole line, a date refused by one pattern may still be read by a later one.
TEST_F(TaskSuggestionsTest, EachDatePatternOnItsOwn)
{
    const QList<QRegularExpression> &p = kDocDatePatterns();
    // The tests below address the patterns by position, so adding or reordering one means revising
    // these indexes. The assertion stops the test before an index could run past the end.
    ASSERT_EQ(p.size(), 5);
    const QDateTime now = clock.now();
    EXPECT_EQ(_matchDate(p[0], QStringLiteral("于2026 年 3 月 9 号"), now), eod(2026, 3, 9));
    EXPECT_EQ(_matchDate(p[0], QStringLiteral("2101年3月9日"), now), std::nullopt);
    EXPECT_EQ(_matchDate(p[1], QStringLiteral("2026.3.9"), now), eod(2026, 3, 9));
    EXPECT_EQ(_matchDate(p[1], QStringLiteral("2026-13-09"), now), std::nullopt);
    // Day 31 is accepted in any month and carried over, so 31 April gives 1 May. Day 32 exists in
    // no month and is refused.
    EXPECT_EQ(_matchDate(p[2], QStringLiteral("4月31日"), now), eod(2026, 5, 1));
    EXPECT_EQ(_matchDate(p[2], QStringLiteral("4月32日"), now), std::nullopt);
    // A bare month and day with a slash is ambiguous, so this pattern wants a deadline word behind
    // it: 日之前 and 截止 qualify, 开会 does not.
    EXPECT_EQ(_matchDate(p[3], QStringLiteral("4/8日之前"), now), eod(2026, 4, 8));
    EXPECT_EQ(_matchDate(p[3], QStringLiteral("4/8 截止"), now), eod(2026, 4, 8));
    EXPECT_EQ(_matchDate(p[3], QStringLiteral("4/8开会"), now), std::nullopt);
    // The month's end is worked out from the year: February 2026 gives day 28.
    EXPECT_EQ(_matchDate(p[4], QStringLiteral("2月底"), now), eod(2026, 2, 28));
    EXPECT_EQ(_matchDate(p[4], QStringLiteral("13月底"), now), std::nullopt);
    // Only the first match counts.
    EXPECT_EQ(_matchDate(p[2], QStringLiteral("13月1日或4月2日"), now), std::nullopt);
}

// Needs no clock fixture, since a title is made from the characters of the line alone.
TEST(TaskSuggestionTitle, FromALine)
{
    struct Case
    {
        QString line;
        QString title;
    };
    // The list marker goes first. The text is then cut at a clause mark with at least four
    // characters before it, otherwise at a colon, and is at last limited to 40 characters. In the
    // final row the 40th character is a blank; cutting there and trimming leaves 39. A colon at
    // the very start has nothing before it, so the line is kept whole.
    const Case cases[] = {
        {"一、各单位须于5月20日前报送材料，逾期不候", "各单位须于5月20日前报送材料"},
        {"（三）召开全体会议：研究部署下一阶段工作", "召开全体会议"},
        {"(12) 报送材料", "报送材料"},
        {"十二.整理档案", "整理档案"},
        {"3、整理档案；归类", "整理档案"},
        {"•· 整理档案", "整理档案"},
        {"——整理档案", "整理档案"},
        {"**整理档案", "整理档案"},
        {"1234、整理档案", "1234、整理档案"}, // four digits are no list marker
        // A clause mark with fewer than four characters before it: the colon decides.
        {"注意，以下事项：请按时完成", "注意，以下事项"},
        {"注意，以下事项请按时完成", "注意，以下事项请按时完成"},
        {"：开头的冒号", "：开头的冒号"},
        // A colon after more than 40 characters is ignored; the title is then cut to 40.
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一:后面",
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九 十一二三",
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(suggestionTitleFromLine(c.line), c.title) << c.line.toStdString();
}

// A reply may wrap its array in a code fence, even an unclosed one, or in prose. The rows also fix
// how loosely the entries are read: a poor field costs only that field, a poor entry only that
// entry.
TEST_F(TaskSuggestionsTest, RepliesParseFromArraysFencedOrInProse)
{
    struct Case
    {
        QString reply;
        QList<TaskSuggestion> expected;
    };
    // The one-character title 甲 is dropped, and 报送材料 repeats 报送 材料. A date that cannot be read
    // leaves the suggestion without a deadline. Array elements that are not objects are skipped, a
    // number as title becomes its text, and null fields fall back to the defaults. An object
    // holding an empty array gives no suggestions and no error.
    const Case cases[] = {
        {"```json\n[{\"title\":\"报送材料\"}]\n```", {suggestion(QStringLiteral("报送材料"))}},
        {"```\n[{\"title\":\"报送材料\",\"category\":\" 公文 \"}]```",
            {suggestion(QStringLiteral("报送材料"), std::nullopt, QString(), QStringLiteral("公文"))}},
        {"好的，以下是任务：[{\"title\":\" 召开例会 \",\"deadline\":\"2026-03-20\",\"detail\":\" 三楼 \"}] 请核对。",
            {suggestion(QStringLiteral("召开例会"), eod(2026, 3, 20), QStringLiteral("三楼"))}},
        {R"([{"title":"甲"},{"title":"报送 材料"},{"title":"报送材料"},{"title":"日程安排","category":"日程"}])",
            {suggestion(QStringLiteral("报送 材料")),
                suggestion(QStringLiteral("日程安排"), std::nullopt, QString(), QStringLiteral("日程"))}},
        {R"([{"title":"坏日期","deadline":"2026-13-01"},{"title":"短日期","deadline":"5/20"},{"title":"中文日期","deadline":"2026年5月21日"}])",
            {suggestion(QStringLiteral("坏日期")), suggestion(QStringLiteral("短日期"), eod(2026, 5, 20)),
                suggestion(QStringLiteral("中文日期"), eod(2026, 5, 21))}},
        {R"([1,"x",null,{"title":123,"detail":null,"category":null,"deadline":null}])",
            {suggestion(QStringLiteral("123"))}},
        {"[]", {}},
        {R"({"tasks":[]})", {}},
        {"```JSON \u3000[{\"title\":\"报送材料\"}]\u3000\n```", {suggestion(QStringLiteral("报送材料"))}},
        {"```json\n[{\"title\":\"报送材料\"}]", {suggestion(QStringLiteral("报送材料"))}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseTaskSuggestionsJson(c.reply), c.expected) << c.reply.toStdString();

    // The limit of twenty holds for the model's replies as it does for the rules.
    QStringList many;
    for (int i = 1; i <= 25; ++i)
        many << QStringLiteral(R"({"title":"任务%1"})").arg(i);
    EXPECT_EQ(parseTaskSuggestionsJson(u'[' + many.join(u',') + u']').size(), 20);
}

// Separates the two messages: one for a reply in which no array can be located, one for a located
// array that does not parse.
TEST_F(TaskSuggestionsTest, RepliesWithoutAnArrayAreFormatErrors)
{
    struct Case
    {
        QString reply;
        QString message;
    };
    // A closing bracket that comes before the opening one counts as no array. In "[1] 和 [2]" the
    // text from the first opening to the last closing bracket is taken, and with the word between
    // the two arrays that is not valid JSON.
    const Case cases[] = {
        {"没有找到任务", "模型未按 JSON 数组返回"},
        {"", "模型未按 JSON 数组返回"},
        {"] 然后 [", "模型未按 JSON 数组返回"},
        {"[只有开头", "模型未按 JSON 数组返回"},
        {"[{\"title\": 报送}]", "模型返回的不是有效 JSON"},
        {"[1] 和 [2]", "模型返回的不是有效 JSON"},
    };
    for (const Case &c : cases) {
        // Caught by hand because the message is compared too. The failure line is reached only if
        // parsing returned, and an exception of another type escapes and fails the test.
        try {
            parseTaskSuggestionsJson(c.reply);
            ADD_FAILURE() << "accepted " << c.reply.toStdString();
        } catch (const LlmFormatError &e) {
            EXPECT_EQ(e.message(), c.message) << c.reply.toStdString();
        }
    }
}

// Here the whole text must be a date, apart from outer blanks and blanks between its parts. A time
// behind the date is refused, whereas the line rules find a date inside other text.
TEST_F(TaskSuggestionsTest, ReplyDates)
{
    struct Case
    {
        QString text;
        std::optional<QDateTime> date;
    };
    // Short forms take their year from the clock: "1-5" read in March is two months back, under
    // the ten that would move it to next year, so it is 5 January 2026. "2026-02-30" runs on to 2
    // March, as in the line rules.
    const Case cases[] = {
        {"2026-05-20", eod(2026, 5, 20)},
        {" 2026/5/2 ", eod(2026, 5, 2)},
        {"2026.05.20", eod(2026, 5, 20)},
        {"2026年5月20日", eod(2026, 5, 20)},
        {"2026 年 5 月 20 号", eod(2026, 5, 20)},
        {"2026-02-30", eod(2026, 3, 2)},
        {"5/20", eod(2026, 5, 20)},
        {"5月20日", eod(2026, 5, 20)},
        {"1-5", eod(2026, 1, 5)},
        {"2026-13-01", std::nullopt},
        {"1999-05-20", std::nullopt},
        {"2026-05-32", std::nullopt},
        {"13/1", std::nullopt},
        {"2026-05-20T10:00", std::nullopt},
        {"下周五", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseSuggestionDate(c.text), c.date) << c.text.toStdString();
}

// Goes through the ways an extraction can end. The model is asked only when there is both a chat
// call and a ready configuration; whenever it gives no tasks, the result of the rules is returned
// with a message that says why.
TEST_F(TaskSuggestionsTest, TheModelPathAndItsFallbacks)
{
    const QString modelReply = QStringLiteral(R"([{"title":"召开例会","category":"会议"}])");
    const TaskSuggestion fromModel
        = suggestion(QStringLiteral("召开例会"), std::nullopt, QString(), QStringLiteral("会议"));
    // The expected fallback comes from the rules themselves, so this test depends only on the
    // fallback being passed on. The size check keeps the rows named "rules found" from comparing
    // two empty lists.
    const QList<TaskSuggestion> rules = extractTaskSuggestionsByRules(kRuleText);
    ASSERT_EQ(rules.size(), 1);

    struct Case
    {
        const char *what;
        QString text;
        bool withChat;
        std::optional<LlmConfig> config;
        QString reply;
        std::optional<QString> failure;
        DocExtractOutcome expected;
        int calls;
    };
    // A model name of blanks counts as none, which makes the configuration not ready: the rules
    // answer and no call is made.
    const LlmConfig noModel {kReady.base, kReady.key, QStringLiteral("  ")};
    // An outcome lists the items, whether they come from the model, and the message. The flag is
    // true only in the row where the model's own tasks are returned; an empty model answer leaves
    // it false even though a call was made.
    const Case cases[] = {
        {"no model, rules found", kRuleText, false, std::nullopt, {}, {}, {rules, false, QString()}, 0},
        {"no model, nothing found", kNothing, false, std::nullopt, {}, {}, {{}, false, QStringLiteral("未识别到任务")},
            0},
        {"a chat call but no configuration", kNothing, true, std::nullopt, modelReply, {},
            {{}, false, QStringLiteral("未识别到任务")}, 0},
        {"a configuration that is not ready", kRuleText, true, noModel, modelReply, {}, {rules, false, QString()}, 0},
        {"a configuration but no chat call", kRuleText, false, kReady, {}, {}, {rules, false, QString()}, 0},
        {"the model finds tasks", kRuleText, true, kReady, modelReply, {},
            {{fromModel}, true, QStringLiteral("AI 增强识别，请逐条核对")}, 1},
        {"the model finds none, rules did", kRuleText, true, kReady, "[]", {},
            {rules, false, QStringLiteral("AI 未识别到任务，以下为规则抽取结果")}, 1},
        {"neither finds any", kNothing, true, kReady, "[]", {}, {{}, false, QStringLiteral("AI 未识别到任务")}, 1},
        {"the call fails, rules found", kRuleText, true, kReady, {}, QStringLiteral("连接超时"),
            {rules, false, QStringLiteral("AI 调用失败，已用规则抽取结果")}, 1},
        {"the call fails, nothing found", kNothing, true, kReady, {}, QStringLiteral("连接超时"),
            {{}, false, QStringLiteral("AI 调用失败且未识别到任务：连接超时")}, 1},
        {"a reply without brackets", kNothing, true, kReady, "我没有找到任务", {},
            {{}, false, QStringLiteral("AI 调用失败且未识别到任务：模型未按 JSON 数组返回")}, 1},
        {"a reply without brackets, rules found", kRuleText, true, kReady, "我没有找到任务", {},
            {rules, false, QStringLiteral("AI 调用失败，已用规则抽取结果")}, 1},
    };
    for (const Case &c : cases) {
        // A new list for each row, so that calls from one row are not counted in the next.
        auto calls = std::make_shared<QList<ChatCall>>();
        const LlmChatFunction chat = c.withChat ? scriptedChat(calls, c.reply, c.failure) : LlmChatFunction();
        EXPECT_EQ(await(extractTasksWithLlm(c.text, chat, c.config)), c.expected) << c.what;
        ASSERT_EQ(calls->size(), c.calls) << c.what;
        // The rows with one call are also those with a configuration, so dereferencing it is valid
        // here.
        if (c.calls == 1) {
            EXPECT_EQ(calls->first().config, *c.config);
            EXPECT_EQ(calls->first().systemPrompt, kTaskSuggestionSystemPrompt);
            EXPECT_EQ(calls->first().userText, QStringLiteral("文档正文：\n") + c.text);
        }
    }
}

TEST_F(TaskSuggestionsTest, AChatCallThatThrowsAtOnceIsCaughtToo)
{
    // The lambda contains no co_await or co_return and so is not a coroutine: the exception comes
    // out of the call before any task exists. Extraction has to guard the call itself as well as
    // the await, and accept exceptions other than its own types.
    const LlmChatFunction chat
        = [](LlmConfig, QString, QString) -> QCoro::Task<QString> { throw std::runtime_error("boom"); };
    const DocExtractOutcome out = await(extractTasksWithLlm(kNothing, chat, kReady));
    EXPECT_EQ(out.message, QStringLiteral("AI 调用失败且未识别到任务：boom"));
    EXPECT_FALSE(out.byAi);
}

// Runs the real client against a local server, so the prompt is checked as it arrives in the
// request body and the reply passes through the client's own reading.
TEST_F(TaskSuggestionsTest, ThePromptTravelsToAModelServiceUnchanged)
{
    testsupport::LoopbackServer server;
    server.setChatContent(QStringLiteral("```json\n[{\"title\":\"报送统计表\",\"deadline\":\"2026-03-20\"}]\n```"));
    const LlmChatFunction chat = chatThroughClient;
    // The key is empty and the model is still used, so readiness does not depend on a key. The
    // base ends in /v1, and the request is looked up below under /v1/chat/completions, the path
    // the client has to derive.
    const LlmConfig config {server.url(QStringLiteral("/v1")).toString(), QString(), QStringLiteral("m1")};
    const DocExtractOutcome out = await(extractTasksWithLlm(kRuleText, chat, config));
    EXPECT_TRUE(out.byAi);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(out.items, (QList<TaskSuggestion> {suggestion(QStringLiteral("报送统计表"), eod(2026, 3, 20))}));

    const auto request = server.lastRequest(QStringLiteral("/v1/chat/completions"));
    // Without a recorded request there is nothing to dereference, so the test stops here.
    ASSERT_TRUE(request);
    const Json sent = request->json();
    EXPECT_EQ(jsonutil::toQ(sent["messages"][0]["content"].get<std::string>()), kTaskSuggestionSystemPrompt);
    // The prompt has to name the same keys that the reply parser reads; changing one side alone
    // would lose the fields.
    EXPECT_TRUE(kTaskSuggestionSystemPrompt.contains(
        QStringLiteral(R"({"title":"任务名称（20字内）","deadline":"YYYY-MM-DD",)")));
    EXPECT_EQ(
        jsonutil::toQ(sent["messages"][1]["content"].get<std::string>()), QStringLiteral("文档正文：\n") + kRuleText);
}

TEST_F(TaskSuggestionsTest, ChosenSuggestionsBecomeTaskRows)
{
    // 30 April is the last day of its month: two days on is 2 May.
    const QDateTime now = at(2026, 4, 30, 22, 30);
    // The second entry repeats the first title without its blank and is dropped along with its own
    // deadline. The third consists of blanks and is skipped. The first has no deadline and a blank
    // category, so it receives the end of the second day after now and the category 任务.
    const QList<TaskSuggestion> chosen {
        suggestion(QStringLiteral(" 报送 材料 "), std::nullopt, QStringLiteral("  原文一句 "), QStringLiteral("  ")),
        suggestion(QStringLiteral("报送材料"), eod(2026, 5, 8)),
        suggestion(QStringLiteral(" \u3000 ")),
        suggestion(QStringLiteral("召开例会"), eod(2026, 5, 6), QStringLiteral("三楼"), QStringLiteral(" 会议 ")),
    };
    TasksCompanion first = TasksCompanion::insert(QStringLiteral("报送 材料"), TaskSource::document, now,
        eod(2026, 5, 2), TaskStatus::progress, TaskPriority::mid);
    first.category = kTask;
    first.progress = 0;
    first.remark = QStringLiteral("原文一句");
    TasksCompanion second = TasksCompanion::insert(QStringLiteral("召开例会"), TaskSource::document, now,
        eod(2026, 5, 6), TaskStatus::progress, TaskPriority::mid);
    second.category = QStringLiteral("会议");
    second.progress = 0;
    second.remark = QStringLiteral("三楼");

    const QList<TasksCompanion> rows = suggestionTaskRows(chosen, now);
    EXPECT_EQ(rows, (QList<TasksCompanion> {first, second}));
    for (const TasksCompanion &row : rows) {
        EXPECT_TRUE(row.missingRequired().isEmpty());
        // The database gives the id and the creation and change times.
        EXPECT_FALSE(row.id.present());
        EXPECT_FALSE(row.createdAt.present());
        EXPECT_FALSE(row.updatedAt.present());
        EXPECT_FALSE(row.checklist.present());
    }
}

TEST_F(TaskSuggestionsTest, InsertingGivesTheNewIdsInOrderAndStopsAtAFailure)
{
    clock.setNow(at(2026, 3, 11, 9, 15));
    auto inserted = std::make_shared<QList<TasksCompanion>>();
    // The row is appended before the id is computed, so the ids start at 101.
    const TaskRowInserter insert = [inserted](TasksCompanion row) {
        inserted->append(row);
        return giveId(100 + inserted->size());
    };
    // Three suggestions but two rows, since the second repeats the first title.
    const QList<TaskSuggestion> chosen {suggestion(QStringLiteral("报送 材料")), suggestion(QStringLiteral("报送材料")),
        suggestion(QStringLiteral("召开例会"))};
    EXPECT_EQ(await(insertSuggestionsAsTasks(insert, chosen)), (QList<qint64> {101, 102}));
    ASSERT_EQ(inserted->size(), 2);
    EXPECT_EQ(inserted->at(0).assignDate.value(), at(2026, 3, 11, 9, 15));
    EXPECT_EQ(inserted->at(1).name.value(), QStringLiteral("召开例会"));

    auto attempts = std::make_shared<int>(0);
    // The throw happens inside a coroutine, so it reaches the test through the awaited tasks. The
    // id 7 given for the first row is not returned, because the exception takes the place of the
    // list.
    const TaskRowInserter failing = [attempts](TasksCompanion) -> QCoro::Task<qint64> {
        ++*attempts;
        if (*attempts == 2)
            throw AppError(QStringLiteral("磁盘已满"));
        co_return 7;
    };
    try {
        await(insertSuggestionsAsTasks(failing, chosen));
        ADD_FAILURE() << "the failing insert was swallowed";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("磁盘已满"));
    }
    // Two attempts for the two rows that remain after the repeat is dropped: the failed insert is
    // not tried again.
    EXPECT_EQ(*attempts, 2);
}

// The reply comes from the user's model service and may be of any length: a fenced block with a
// long run of blanks inside is read in time linear in the reply.
TEST_F(TaskSuggestionsTest, AFencedReplyWithALongRunOfBlanksIsReadInLinearTime)
{
    const auto reply = [](int blanks) -> QString {
        return QStringLiteral("```json\n[") + QString(blanks, QLatin1Char(' '))
            + QStringLiteral("{\"title\":\"报送材料\"}]\n```");
    };
    // Both sizes large enough to be allocated alike: a text of a few dozen kilobytes is served
    // from the heap's warm memory and one of hundreds from fresh pages, which alone reads as growth.
    constexpr int kBlanks = 320'000;
    // Both texts are built before the measurement, so only parsing is timed. They hold 80,000 and
    // 320,000 blanks.
    const QString small = reply(kBlanks / 4);
    const QString large = reply(kBlanks);
    EXPECT_EQ(parseTaskSuggestionsJson(large), QList<TaskSuggestion> {suggestion(QStringLiteral("报送材料"))});
    const double growth = testsupport::fourfoldGrowth(
        [&](int n) { parseTaskSuggestionsJson(n == kBlanks / 4 ? small : large); }, kBlanks / 4);
    // Linear work grows about fourfold and quadratic work about sixteenfold. The limit of 8 lies
    // between them and leaves room for noise in the timing.
    EXPECT_LT(growth, 8.0) << "four times the blanks took " << growth << " times as long";
}

// Document lines come from outside too: a date followed by a long run of blanks is read in linear
// time, and the run of blanks between a date and its 前 still reads as the date.
TEST_F(TaskSuggestionsTest, ALineWithALongRunOfBlanksAfterADateIsReadInLinearTime)
{
    // No 前 follows the blanks, so a pattern that looks for one has to cross the whole run and then
    // give up. That is where repeated backtracking would show.
    const auto line = [](int blanks) -> QString {
        return QStringLiteral("请于3.5") + QString(blanks, QLatin1Char(' ')) + QStringLiteral("报送材料");
    };
    EXPECT_EQ(
        extractTaskSuggestionsByRules(QStringLiteral("请于3.5 日 前报送材料")).value(0).deadline, eod(2026, 3, 5));
    EXPECT_EQ(extractTaskSuggestionsByRules(QStringLiteral("请于3.5   前报送材料")).value(0).deadline, eod(2026, 3, 5));
    // Both sizes large enough to be allocated alike: a text of a few dozen kilobytes is served
    // from the heap's warm memory and one of hundreds from fresh pages, which alone reads as growth.
    constexpr int kBlanks = 320'000;
    const QString small = line(kBlanks / 4);
    const QString large = line(kBlanks);
    const double growth = testsupport::fourfoldGrowth(
        [&](int n) { extractTaskSuggestionsByRules(n == kBlanks / 4 ? small : large); }, kBlanks / 4);
    EXPECT_LT(growth, 8.0) << "four times the blanks took " << growth << " times as long";
}
