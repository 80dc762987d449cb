/*
 * Checks document templates from end to end: the built-in set, finding and filling {{name}}
 * placeholders, the text preview, file names, input checks, JSON storage and list edits.
 * Placeholder rules come first because preview and filling build on them, and 签到表 is treated
 * specially in several places. Tests that depend on the current time install a manual clock for
 * their own scope. Most tests are tables of cases whose label or input is printed on failure.
 */
#include "core/logic/documents/doc_templates.h"

#include "core/local_time.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Returns a copy. An unknown id marks the test as failed but does not stop it; the caller goes on
// with an empty template.
DocTemplate builtin(const char *id)
{
    for (const DocTemplate &t : builtinDocTemplates()) {
        if (t.id == QLatin1String(id))
            return t;
    }
    ADD_FAILURE() << "no built-in " << id;
    return {};
}

DocTemplate tpl(const char *id, const QString &name, const QString &body = QStringLiteral("{{内容}}"))
{
    return {QString::fromLatin1(id), name, QStringLiteral("通知"), body};
}

} // namespace

TEST(DocTemplates, FourBuiltinsInOrder)
{
    const QList<DocTemplate> all = builtinDocTemplates();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0],
        (DocTemplate {QStringLiteral("builtin-red-doc"), QStringLiteral("红头文件"), QStringLiteral("红头文件"),
            QStringLiteral("{{标题}}\n{{编号}}\n{{内容}}\n{{单位}}\n{{日期}}")}));
    EXPECT_EQ(all[1].id, QStringLiteral("builtin-meeting-notice"));
    EXPECT_EQ(all[1].name, QStringLiteral("会议通知"));
    EXPECT_EQ(all[1].cat, QStringLiteral("通知"));
    // The long notice is sampled, not compared whole: its line count and its fourth line, which
    // must keep the two ideographic blanks that indent it.
    EXPECT_EQ(all[1].body.split(u'\n').size(), 15);
    EXPECT_EQ(all[1].body.split(u'\n')[3], QStringLiteral("\u3000\u3000现将{{标题}}有关事项通知如下："));
    EXPECT_EQ(all[2],
        (DocTemplate {QStringLiteral("builtin-sign-sheet"), QStringLiteral("签到表"), QStringLiteral("会议"),
            QStringLiteral("{{标题}}\n会议时间：{{时间}}\n会议地点：{{地点}}\n组织单位：{{单位}}\n{{签到表}}")}));
    EXPECT_EQ(all[3],
        (DocTemplate {QStringLiteral("builtin-work-points"), QStringLiteral("工作要点"), QStringLiteral("要点"),
            QStringLiteral("{{标题}}\n一、总体要求\n{{内容}}\n二、重点任务\n{{要点}}\n{{单位}}\n{{日期}}")}));
}

TEST(DocTemplates, PlaceholdersOfTheBuiltins)
{
    EXPECT_EQ(extractDocPlaceholders(builtin("builtin-meeting-notice").body),
        (QStringList {QStringLiteral("标题"), QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("地点"),
            QStringLiteral("参会单位"), QStringLiteral("议程"), QStringLiteral("单位"), QStringLiteral("日期")}));
    // The body of this template also holds {{签到表}}, which is left out of the list because it
    // stands for a table and not for a value to type in.
    EXPECT_EQ(extractDocPlaceholders(builtin("builtin-sign-sheet").body),
        (QStringList {QStringLiteral("标题"), QStringLiteral("时间"), QStringLiteral("地点"), QStringLiteral("单位")}));
}

TEST(DocTemplates, WhatCountsAsAPlaceholder)
{
    const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    struct Case
    {
        const char *what;
        QString body;
        QStringList names;
        QString filled; // with every name mapped to "<name>"
    };
    // Finding and filling are checked on the same text because they differ in two cases. A blank
    // name is recognised, so filling removes it, but it is not listed. 签到表 is filled when the map
    // has it, yet not listed either. Where the braces do not form a placeholder at all, as with 21
    // characters or a line feed inside, the text stays as it was.
    const Case cases[] = {
        {"blanks inside the braces are trimmed", QStringLiteral("{{ 单位 }}"), {QStringLiteral("单位")},
            QStringLiteral("<单位>")},
        {"20 characters", u"{{" + twenty + u"}}", {twenty}, u"<" + twenty + u">"},
        {"21 characters are text", u"{{" + twenty + u"一}}", {}, u"{{" + twenty + u"一}}"},
        {"nothing between the braces is text", QStringLiteral("a{{}}b"), {}, QStringLiteral("a{{}}b")},
        {"one blank is an empty name", QStringLiteral("a{{ }}b"), {}, QStringLiteral("ab")},
        {"three braces hold x between extra ones", QStringLiteral("{{{x}}}"), {QStringLiteral("x")},
            QStringLiteral("{<x>}")},
        {"a line feed breaks it", QStringLiteral("{{a\nb}}"), {}, QStringLiteral("{{a\nb}}")},
        {"left to right, each once", QStringLiteral("{{甲}}{{乙}}{{甲}}"), {QStringLiteral("甲"), QStringLiteral("乙")},
            QStringLiteral("<甲><乙><甲>")},
        {"the sign-in table is never asked for", QStringLiteral("{{签到表}} {{ 签到表 }}"), {},
            QStringLiteral("<签到表> <签到表>")},
        {"unclosed", QStringLiteral("{{标题}"), {}, QStringLiteral("{{标题}")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(extractDocPlaceholders(c.body), c.names) << c.what;
        QMap<QString, QString> values;
        for (const QString &n : {QStringLiteral("单位"), twenty, QStringLiteral("x"), QStringLiteral("甲"),
                 QStringLiteral("乙"), QStringLiteral("签到表")})
            values.insert(n, u"<" + n + u">");
        EXPECT_EQ(fillDocPlaceholders(c.body, values), c.filled) << c.what;
    }
}

TEST(DocTemplates, SinglePlaceholderLines)
{
    // There are three outcomes: a name, an empty name for blank braces, and nullopt when the line
    // holds anything besides one placeholder. Even a single blank after the braces gives nullopt.
    EXPECT_EQ(singleDocPlaceholderName(QStringLiteral("{{ 标题 }}")), QStringLiteral("标题"));
    EXPECT_EQ(singleDocPlaceholderName(QStringLiteral("{{ }}")), QString());
    EXPECT_EQ(singleDocPlaceholderName(QStringLiteral("签到：{{签到表}}")), std::nullopt);
    EXPECT_EQ(singleDocPlaceholderName(QStringLiteral("{{标题}}{{编号}}")), std::nullopt);
    EXPECT_EQ(singleDocPlaceholderName(QStringLiteral("{{标题}} ")), std::nullopt);
}

TEST(DocTemplates, InitialValues)
{
    // The clock is declared before the scope object that points to it, so it is destroyed after
    // it.
    async::ManualClock clock(at(2026, 3, 9, 23, 30));
    async::ScopedClock scoped(&clock);
    const QMap<QString, QString> values = defaultDocPlaceholderValues(
        {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("单位"), QStringLiteral("地点")},
        QStringLiteral(" 某某局办公室\u3000"));
    EXPECT_EQ(values.value(QStringLiteral("日期")), QStringLiteral("2026年03月09日"));
    EXPECT_EQ(values.value(QStringLiteral("时间")), QStringLiteral("2026年03月09日")); // a date, not a time of day
    EXPECT_EQ(values.value(QStringLiteral("单位")), QStringLiteral("某某局办公室"));
    // value() also returns an empty string for a key that is not there, so contains() is what
    // proves that 地点 was entered.
    ASSERT_TRUE(values.contains(QStringLiteral("地点")));
    EXPECT_EQ(values.value(QStringLiteral("地点")), QString());
    EXPECT_EQ(values.size(), 4);
    EXPECT_EQ(cnDocDate(at(2025, 12, 1, 8, 0)), QStringLiteral("2025年12月01日"));
}

TEST(DocTemplates, Preview)
{
    const QMap<QString, QString> values {{QStringLiteral("标题"), QStringLiteral("关于开会的通知")},
        {QStringLiteral("时间"), QStringLiteral("3月9日 ")}};
    struct Case
    {
        const char *what;
        QString body;
        QString expected;
    };
    // Blanks are cut from the end of a line after filling, so the one inside the value "3月9日 "
    // goes too, while leading ideographic blanks stay. The sign-in line is recognised with blanks
    // around the braces but not inside them; there it counts as an unknown name and becomes empty.
    // Every piece between line feeds yields one line, so "x\n" gives two.
    const Case cases[] = {
        {"filled lines, trailing blanks gone, each ends in a line feed",
            QStringLiteral("{{标题}}\n时间：{{时间}}\n\u3000\u3000正文  "),
            QStringLiteral("关于开会的通知\n时间：3月9日\n\u3000\u3000正文\n")},
        {"the sign-in table line", QStringLiteral("  {{签到表}} "),
            QStringLiteral("── 签到表：序号 / 姓名 / 单位 / 备注 × 15 行（导出 Word 生成表格）──\n")},
        {"blanks inside the sign-in braces give an empty line", QStringLiteral("{{ 签到表 }}"), QStringLiteral("\n")},
        {"unknown and empty names become empty", QStringLiteral("a{{未知}}b{{ }}c"), QStringLiteral("abc\n")},
        {"an empty body is one empty line", QString(), QStringLiteral("\n")},
        {"a final line feed gives a last empty line", QStringLiteral("x\n"), QStringLiteral("x\n\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renderDocPreview(c.body, values), c.expected) << c.what;
}

TEST(DocTemplates, FileNames)
{
    const QDateTime day = at(2026, 3, 9, 15, 0);
    struct Case
    {
        QString name;
        QString expected;
    };
    // Each forbidden character becomes one underscore, and another joins the date: the six in
    // \*"<>| give seven in a row. Dots are kept, so "../etc" loses just its slash. A name that is
    // blank after trimming is replaced by 文档.
    const Case cases[] = {
        {QStringLiteral("会议通知"), QStringLiteral("会议通知_2026-03-09.docx")},
        {QStringLiteral("a/b:c"), QStringLiteral("a_b_c_2026-03-09.docx")},
        {QStringLiteral("?"), QStringLiteral("__2026-03-09.docx")},
        {QStringLiteral("   "), QStringLiteral("文档_2026-03-09.docx")},
        {QString(), QStringLiteral("文档_2026-03-09.docx")},
        {QStringLiteral(R"(\*"<>|)"), QStringLiteral("_______2026-03-09.docx")},
        {QStringLiteral(" 要点 "), QStringLiteral("要点_2026-03-09.docx")},
        {QStringLiteral("../etc"), QStringLiteral(".._etc_2026-03-09.docx")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(docTemplateFileName(c.name, day), c.expected) << c.name.toStdString();
    // The year is padded to four digits.
    EXPECT_EQ(docTemplateFileName(QStringLiteral("x"), at(987, 1, 2)), QStringLiteral("x_0987-01-02.docx"));
}

TEST(DocTemplates, NameAndBodyChecks)
{
    const QList<DocTemplate> list {tpl("a", QStringLiteral("会议通知")), tpl("b", QStringLiteral("签到表"))};
    const QString sixteen = QStringLiteral("一二三四五六七八九十一二三四五六");
    struct Case
    {
        const char *what;
        QString name;
        std::optional<QString> editing;
        std::optional<QString> expected;
    };
    // The name is trimmed before it is compared. The third field is the id of the template being
    // edited: that one may keep its own name, so "a" passes with 会议通知 while "b" is refused.
    const Case cases[] = {
        {"blank", QStringLiteral(" \u3000 "), std::nullopt, QStringLiteral("模板名称不能为空")},
        {"16 characters", sixteen, std::nullopt, std::nullopt},
        {"17 characters", sixteen + u"七", std::nullopt, QStringLiteral("模板名称限 16 字以内")},
        {"new under a taken name", QStringLiteral(" 会议通知 "), std::nullopt, QStringLiteral("「会议通知」已存在")},
        {"renamed to another's name", QStringLiteral("会议通知"), QStringLiteral("b"),
            QStringLiteral("「会议通知」已存在")},
        {"its own unchanged name", QStringLiteral("会议通知"), QStringLiteral("a"), std::nullopt},
        {"a fresh name", QStringLiteral("请示"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateDocTemplateName(c.name, list, c.editing), c.expected) << c.what;

    EXPECT_EQ(validateDocTemplateBody(QStringLiteral(" \n\u3000")),
        QStringLiteral("正文骨架不能为空（用 {{占位符}} 标注待填处）"));
    EXPECT_EQ(validateDocTemplateBody(QStringLiteral("正文")), std::nullopt);
}

TEST(DocTemplates, StoredTextRoundTrips)
{
    const QList<DocTemplate> list {{QStringLiteral("x1"), QStringLiteral("请示"), QStringLiteral("公文"),
        QStringLiteral("  {{标题}}\n\"引号\"\n")}};
    const QString text = encodeDocTemplates(list);
    // The text is compared exactly, so the order of the keys is part of the format. QJsonObject
    // sorts its keys and would put items before v. Blanks, quotes and line feeds in the body must
    // come through unchanged.
    EXPECT_EQ(text,
        QStringLiteral(R"({"v":1,"items":[{"id":"x1","name":"请示","cat":"公文","body":"  {{标题}}\n\"引号\"\n"}]})"));
    EXPECT_EQ(decodeDocTemplates(text), list);
    EXPECT_EQ(decodeDocTemplates(encodeDocTemplates(builtinDocTemplates())), builtinDocTemplates());
    EXPECT_EQ(encodeDocTemplates({}), QStringLiteral(R"({"v":1,"items":[]})"));
}

TEST(DocTemplates, DecodingIsTolerant)
{
    // Of five items two survive: the one without a name, the one with a blank name and the bare
    // string are dropped. A number is accepted as an id and turned into text, and a null id gets a
    // new one. Name and category are trimmed but the body is not. No version key is needed.
    const QList<DocTemplate> got = decodeDocTemplates(QStringLiteral(
        R"({"items":[{"id":5,"name":" 请示 ","cat":" 公文 ","body":" x "},{"id":"n","cat":"a"},{"id":"b","name":"  "},
        "text",{"id":null,"name":"无号","body":null}]})"));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0],
        (DocTemplate {QStringLiteral("5"), QStringLiteral("请示"), QStringLiteral("公文"), QStringLiteral(" x ")}));
    EXPECT_EQ(got[1].name, QStringLiteral("无号"));
    EXPECT_TRUE(got[1].id.startsWith(u"dt")) << got[1].id.toStdString();
    EXPECT_EQ(got[1].body, QString());

    // Text that is not an object with an items array gives an empty list, including a bare array
    // of otherwise good templates.
    for (const char *bad : {"", " ", "[]", R"([{"id":"a","name":"b"}])", R"({"v":1})", R"({"items":{}})", "{"})
        EXPECT_TRUE(decodeDocTemplates(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(DocTemplates, ATemplateWithoutIdGetsANewIdAtEveryDecode)
{
    const QString text = QStringLiteral(R"({"v":1,"items":[{"name":"a"}]})");
    // The new id is not written back into the text, so a caller that decodes twice cannot match
    // the two results by id. value(0) gives a default template if the list is empty, which the
    // check for an empty id would catch.
    const QString first = decodeDocTemplates(text).value(0).id;
    const QString second = decodeDocTemplates(text).value(0).id;
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
}

TEST(DocTemplates, NewIds)
{
    async::ManualClock clock(at(2026, 3, 9, 10, 0));
    async::ScopedClock scoped(&clock);
    // The manual clock stands still, so all 50 ids share this prefix: dt and the milliseconds in
    // base 36.
    const QString prefix = u"dt" + QString::number(clock.nowMs(), 36);
    for (int i = 0; i < 50; ++i) {
        const QString id = DocTemplate::newId();
        ASSERT_TRUE(id.startsWith(prefix)) << id.toStdString();
        const QString random = id.mid(prefix.size());
        // A number below 36^3 = 46656 has at most three digits in base 36, so small ones have to
        // be padded to reach four.
        EXPECT_GE(random.size(), 4);
        EXPECT_LE(random.size(), 5); // 2^24 - 1 is "9zldr" in base 36
        bool ok = false;
        // A failed conversion returns 0, which would pass this comparison; ok tells the two apart.
        EXPECT_LT(random.toLongLong(&ok, 36), 1 << 24);
        EXPECT_TRUE(ok);
        // toLongLong also accepts capitals, so lower case needs its own check.
        EXPECT_EQ(random, random.toLower());
    }
}

TEST(DocTemplates, ListOperationsLeaveTheirArgumentAlone)
{
    // The id "a" occurs twice on purpose. Upsert replaces the first match in its place and leaves
    // the second, while remove drops both. A new id goes to the end.
    const QList<DocTemplate> list {
        tpl("a", QStringLiteral("甲")), tpl("b", QStringLiteral("乙")), tpl("a", QStringLiteral("丙"))};
    const QList<DocTemplate> replaced = upsertDocTemplate(list, tpl("a", QStringLiteral("丁")));
    ASSERT_EQ(replaced.size(), 3);
    EXPECT_EQ(replaced[0].name, QStringLiteral("丁")); // only the first of the id
    EXPECT_EQ(replaced[2].name, QStringLiteral("丙"));
    const QList<DocTemplate> appended = upsertDocTemplate(list, tpl("c", QStringLiteral("戊")));
    ASSERT_EQ(appended.size(), 4);
    EXPECT_EQ(appended[3].id, QStringLiteral("c"));
    const QList<DocTemplate> removed = removeDocTemplate(list, QStringLiteral("a"));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].id, QStringLiteral("b"));
    EXPECT_EQ(list[0].name, QStringLiteral("甲"));
    EXPECT_EQ(list.size(), 3);

    // Fields not named in the argument are taken over from the source.
    const DocTemplate copy = list[0].copyWith({.id = QStringLiteral("new")});
    EXPECT_EQ(copy, (DocTemplate {QStringLiteral("new"), list[0].name, list[0].cat, list[0].body}));
}
