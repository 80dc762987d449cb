/*
 * Pins the JSON form of weekly templates from both ends: the exact text written out, and how text
 * is read back. Reading has two strictness levels. fromJson takes a parsed value and repairs or
 * drops what it can't use, while fromJsonText parses raw text and throws WeeklyTemplateException
 * with a user-facing reason. Source keys pass through one pair of mapping functions, which are
 * tested on their own. The tables compare whole templates or exact messages, so a change of
 * wording, key order or default shows up here.
 */
#include "core/logic/documents/weekly_template.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome of an import into one string, so a table can compare refusals directly. Text
// that is accepted gives a marker that matches no expected message, and other exception types pass
// through and fail the test.
QString importError(const QString &text)
{
    try {
        WeeklyTemplate::fromJsonText(text);
    } catch (const WeeklyTemplateException &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

} // namespace

TEST(WeeklyTemplate, WritesPrettyJsonWithKeysInOrderAndChineseUnescaped)
{
    // The second section has an empty prompt, and its key is still written as "" instead of being
    // left out.
    const WeeklyTemplate tpl {QStringLiteral("默认模板"),
        {{QStringLiteral("一、本周工作概述"), WeeklySectionSource::summary, QStringLiteral("简明扼要")},
            {QStringLiteral("二、分科"), WeeklySectionSource::department, QString()}}};
    EXPECT_EQ(tpl.toJsonText(), QStringLiteral(R"({
  "name": "默认模板",
  "sections": [
    {
      "heading": "一、本周工作概述",
      "source": "summary",
      "prompt": "简明扼要"
    },
    {
      "heading": "二、分科",
      "source": "dept",
      "prompt": ""
    }
  ]
})"));
    // An empty section list is written as [] on the same line, with no line break inside the
    // brackets.
    const WeeklyTemplate bare {QStringLiteral("空"), {}};
    EXPECT_EQ(bare.toJsonText(), QStringLiteral("{\n  \"name\": \"空\",\n  \"sections\": []\n}"));
    EXPECT_EQ(WeeklyTemplate::fromJsonText(tpl.toJsonText()), tpl);
}

TEST(WeeklyTemplate, SourceKeysRoundTripAndAnythingElseIsManual)
{
    struct Case
    {
        const char *key;
        WeeklySectionSource source;
    };
    const Case cases[] = {
        {"summary", WeeklySectionSource::summary},
        {"tasks_verbose", WeeklySectionSource::tasksVerbose},
        {"module:meeting", WeeklySectionSource::meeting},
        {"module:document", WeeklySectionSource::document},
        {"module:trip", WeeklySectionSource::trip},
        {"module:seal", WeeklySectionSource::seal},
        {"module:supply", WeeklySectionSource::supply},
        {"dept", WeeklySectionSource::department},
        {"manual", WeeklySectionSource::manual},
    };
    // Each pair is checked in both directions, so a key changed on one side only fails here.
    for (const Case &c : cases) {
        EXPECT_EQ(weeklySectionSourceFromJson(QString::fromLatin1(c.key)), c.source) << c.key;
        EXPECT_EQ(weeklySectionSourceKey(c.source), QString::fromLatin1(c.key));
    }
    // Matching is exact: case and spaces count, and the enumerator's spelling tasksVerbose is not
    // the key tasks_verbose.
    for (const char *other : {"module:Meeting", "Summary", " summary", "", "tasksVerbose"})
        EXPECT_EQ(weeklySectionSourceFromJson(QString::fromLatin1(other)), WeeklySectionSource::manual) << other;
}

TEST(WeeklyTemplate, ReadingIsTolerant)
{
    struct Case
    {
        QString json;
        WeeklyTemplate expected;
    };
    // A missing or null name becomes the default, but an empty name stays empty. Numbers turn into
    // text (7 gives "7", 1.5 gives "1.5"), array entries that are not objects are skipped, and a
    // sections value that is not an array counts as no sections.
    const Case cases[] = {
        {R"({"sections":[{"heading":"甲","source":"summary"}]})",
            {QStringLiteral("自定义模板"), {{QStringLiteral("甲"), WeeklySectionSource::summary, QString()}}}},
        {R"({"name":null,"sections":[]})", {QStringLiteral("自定义模板"), {}}},
        {R"({"name":"","sections":[1,{"heading":"乙","source":"module:Meeting","prompt":null},"x"]})",
            {QString(), {{QStringLiteral("乙"), WeeklySectionSource::manual, QString()}}}},
        {R"({"name":7,"sections":{"heading":"丙"}})", {QStringLiteral("7"), {}}},
        {R"({"name":"n","sections":[{"heading":2026,"source":null,"prompt":1.5}]})",
            {QStringLiteral("n"), {{QStringLiteral("2026"), WeeklySectionSource::manual, QStringLiteral("1.5")}}}},
        {R"([1,2])", {QStringLiteral("自定义模板"), {}}},
    };
    // The parse result is dereferenced unchecked, so a text added to the table must be valid JSON.
    for (const Case &c : cases)
        EXPECT_EQ(WeeklyTemplate::fromJson(*jsonutil::parse(c.json)), c.expected) << c.json.toStdString();
}

TEST(WeeklyTemplate, ImportRefusesUnusableTextWithItsReason)
{
    struct Case
    {
        QString text;
        QString message;
    };
    const Case cases[] = {
        {R"([{"heading":"甲"}])", QStringLiteral("JSON 解析失败：顶层应为对象")},
        {R"("模板")", QStringLiteral("JSON 解析失败：顶层应为对象")},
        {"", QStringLiteral("JSON 解析失败：内容为空")},
        {"  \n ", QStringLiteral("JSON 解析失败：内容为空")},
        {"{\"name\": \"周报\",\n  \"sections\": [,]}", QStringLiteral("JSON 解析失败：第 2 行第 16 列附近格式有误")},
        {R"({"name":"周报",)", QStringLiteral("JSON 解析失败：第 1 行第 14 列附近格式有误")},
        {"{}", QStringLiteral("缺少 sections 数组")},
        {R"({"sections":null})", QStringLiteral("缺少 sections 数组")},
        {R"({"sections":{"heading":"甲"}})", QStringLiteral("缺少 sections 数组")},
        {R"({"sections":[]})", QStringLiteral("sections 不能为空")},
        {R"({"sections":[1,2]})", QStringLiteral("sections 不能为空")},
        {R"({"sections":[{"heading":"甲"},{"heading":"  "}]})", QStringLiteral("存在空的节标题（heading）")},
        {R"({"sections":[{"heading":"　"}]})", QStringLiteral("存在空的节标题（heading）")},
        {R"({"sections":[{"source":"summary"}]})", QStringLiteral("存在空的节标题（heading）")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importError(c.text), c.message) << c.text.toStdString();
}

TEST(WeeklyTemplate, ImportAcceptsAnyNameSourceAndPrompt)
{
    // The unknown source falls back to manual and the extra key is ignored, so neither blocks an
    // import.
    const WeeklyTemplate t = WeeklyTemplate::fromJsonText(
        R"({"sections":[{"heading":" 一、概述 ","source":"module:Meeting","prompt":"写三句"}],"extra":true})");
    EXPECT_EQ(t.name, QStringLiteral("自定义模板"));
    ASSERT_EQ(t.sections.size(), 1);
    EXPECT_EQ(t.sections[0].heading, QStringLiteral(" 一、概述 ")); // kept as stored
    EXPECT_EQ(t.sections[0].source, WeeklySectionSource::manual);
    EXPECT_EQ(t.sections[0].prompt, QStringLiteral("写三句"));
    // Import also keeps an explicitly empty name; the default stands in only for an absent or null
    // one.
    EXPECT_EQ(WeeklyTemplate::fromJsonText(R"({"name":"","sections":[{"heading":"甲"}]})").name, QString());
}
