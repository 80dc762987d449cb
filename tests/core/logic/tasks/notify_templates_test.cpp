/*
 * Covers stored notice templates, each a named list of units, and what happens when one is applied
 * to a task's partner units. Encoding is matched exactly and decoding is tried with damaged text,
 * where a badly shaped unit list discards the whole result and not just its template. Applying a
 * template merges by name: new units are appended, taken names are counted as skipped, and units
 * already there keep their state. The list operations find templates by id and hand back new
 * lists, leaving their input alone.
 */
#include "core/logic/tasks/notify_templates.h"

#include "core/local_time.h"

#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

NotifyTemplateUnit unit(const QString &name, const QString &contact = {})
{
    return {name, contact};
}

// Sets only the name, leaving every other field at its default, since the merge cases compare
// names and nothing else.
PartnerUnit partner(const QString &name)
{
    PartnerUnit p;
    p.name = name;
    return p;
}

QStringList names(const QList<PartnerUnit> &units)
{
    QStringList out;
    for (const PartnerUnit &u : units)
        out.append(u.name);
    return out;
}

} // namespace

TEST(NotifyTemplates, StoredTextHasNoVersionAndKeepsKeyOrder)
{
    const QList<NotifyTemplate> list {
        {QStringLiteral("nt1"), QStringLiteral("各局"), {unit(QStringLiteral("甲局"), QStringLiteral("张三 138"))}},
        {QStringLiteral("nt2"), QStringLiteral("空"), {}},
    };
    // The second template has no units and must still write an empty array, so that the key is
    // present in each stored entry.
    const QString text = encodeNotifyTemplates(list);
    EXPECT_EQ(text,
        QStringLiteral(
            R"({"items":[{"id":"nt1","name":"各局","units":[{"name":"甲局","contact":"张三 138"}]},{"id":"nt2","name":"空","units":[]}]})"));
    EXPECT_EQ(decodeNotifyTemplates(text), list);
    EXPECT_EQ(encodeNotifyTemplates({}), QStringLiteral(R"({"items":[]})"));
}

TEST(NotifyTemplates, DecodingIsTolerant)
{
    struct Case
    {
        const char *what;
        QString text;
        QList<NotifyTemplate> expected;
    };
    // Single bad entries are dropped, but a "units" value that is neither an array, null nor
    // absent empties the whole list, valid templates included. That holds even for a nameless
    // template that would have been dropped anyway, so the shape of the units has to be checked
    // before the name is. Ids are kept untrimmed and may be empty; a numeric name such as 7
    // becomes text.
    const Case cases[] = {
        {"trims names and contacts, drops nameless units and templates",
            QStringLiteral(R"({"items":[{"id":" a ","name":" 各局 ","units":[{"name":" 甲局 ","contact":" 李四 "},
                {"name":"  ","contact":"x"},"乙局",{"contact":"y"},{"name":7}]},{"id":"b","name":"  "},"x"]})"),
            {{QStringLiteral(" a "), QStringLiteral("各局"),
                {unit(QStringLiteral("甲局"), QStringLiteral("李四")), unit(QStringLiteral("7"))}}}},
        {"absent or null units are no units",
            QStringLiteral(R"({"items":[{"id":"a","name":"甲"},{"id":"b","name":"乙","units":null}]})"),
            {{QStringLiteral("a"), QStringLiteral("甲"), {}}, {QStringLiteral("b"), QStringLiteral("乙"), {}}}},
        {"no id keeps the empty id", QStringLiteral(R"({"items":[{"name":"甲","units":[]}]})"),
            {{QString(), QStringLiteral("甲"), {}}}},
        {"units that are a text empty everything",
            QStringLiteral(R"({"items":[{"id":"a","name":"甲","units":[]},{"id":"b","name":"乙","units":"甲局"}]})"),
            {}},
        {"units of the wrong type in a nameless template still empty everything",
            QStringLiteral(R"({"items":[{"id":"a","name":"甲"},{"id":"b","units":{}}]})"), {}},
        {"a bare array", QStringLiteral(R"([{"id":"a","name":"甲"}])"), {}},
        {"no items", QStringLiteral(R"({"v":1})"), {}},
        {"not JSON", QStringLiteral("{"), {}},
        {"blank", QStringLiteral(" "), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeNotifyTemplates(c.text), c.expected) << c.what;
}

TEST(NotifyTemplates, NameCheck)
{
    const QList<NotifyTemplate> list {
        {QStringLiteral("a"), QStringLiteral("各局"), {}}, {QStringLiteral("b"), QStringLiteral("各科室"), {}}};
    const QString twelve = QStringLiteral("一二三四五六七八九十一二");
    struct Case
    {
        const char *what;
        QString name;
        // The id of the template being renamed, or nothing when a new one is made. It lets a
        // template keep its own name without clashing with itself.
        std::optional<QString> editing;
        std::optional<QString> expected;
    };
    // The name is trimmed before it is compared, so " 各局" meets the stored 各局, and the message
    // quotes it without the blank. Exactly 12 characters pass and 13 do not.
    const Case cases[] = {
        {"blank", QStringLiteral(" \u3000"), std::nullopt, QStringLiteral("模板名称不能为空")},
        {"12 characters", twelve, std::nullopt, std::nullopt},
        {"13 characters", twelve + u"三", std::nullopt, QStringLiteral("模板名称限 12 字以内")},
        {"new under a taken name", QStringLiteral(" 各局"), std::nullopt, QStringLiteral("「各局」已存在")},
        {"renamed to another's name", QStringLiteral("各局"), QStringLiteral("b"), QStringLiteral("「各局」已存在")},
        {"its own name", QStringLiteral("各局"), QStringLiteral("a"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateTemplateName(c.name, list, c.editing), c.expected) << c.what;
}

TEST(NotifyTemplates, ApplyingAddsNewUnitsAndSkipsTakenNames)
{
    struct Case
    {
        const char *what;
        QList<PartnerUnit> partners;
        QList<NotifyTemplateUnit> units;
        QStringList expected;
        int added;
        int skipped;
    };
    // Names added along the way count as taken too. In the first case 甲局 is added, 乙局 is already
    // there, and the second 甲局 meets the one just added: 1 added, 2 skipped. Only the template's
    // names are trimmed; a stored " 甲局 " differs from 甲局, so both end up in the list. A blank name
    // is neither added nor skipped, so the two counts need not sum to the number of units.
    const Case cases[] = {
        {"a repeat within the template and a unit already there", {partner(QStringLiteral("乙局"))},
            {unit(QStringLiteral("甲局")), unit(QStringLiteral("乙局")), unit(QStringLiteral("甲局"))},
            {QStringLiteral("乙局"), QStringLiteral("甲局")}, 1, 2},
        {"blanks around a name are trimmed", {}, {unit(QStringLiteral(" 甲局\u3000"))}, {QStringLiteral("甲局")}, 1, 0},
        {"trimmed name meets the stored one", {partner(QStringLiteral("甲局"))}, {unit(QStringLiteral(" 甲局 "))},
            {QStringLiteral("甲局")}, 0, 1},
        {"stored names are compared as stored", {partner(QStringLiteral(" 甲局 "))}, {unit(QStringLiteral("甲局"))},
            {QStringLiteral(" 甲局 "), QStringLiteral("甲局")}, 1, 0},
        {"a blank name counts nowhere", {}, {unit(QStringLiteral("  "))}, {}, 0, 0},
        {"no units", {partner(QStringLiteral("甲局"))}, {}, {QStringLiteral("甲局")}, 0, 0},
    };
    for (const Case &c : cases) {
        const ApplyTemplateResult r = applyTemplateToPartners(
            c.partners, NotifyTemplate {QStringLiteral("t"), QStringLiteral("模板"), c.units});
        EXPECT_EQ(names(r.partners), c.expected) << c.what;
        EXPECT_EQ(r.added, c.added) << c.what;
        EXPECT_EQ(r.skipped, c.skipped) << c.what;
    }
}

TEST(NotifyTemplates, AnAddedUnitStartsUnnotified)
{
    PartnerUnit existing = partner(QStringLiteral("乙局"));
    // These values differ from what a fresh unit gets, so a merge that reset the existing unit
    // would show up below.
    existing.received = true;
    existing.headcount = 3;
    existing.notifiedAt = at(2026, 3, 9, 9, 0);
    const ApplyTemplateResult r = applyTemplateToPartners({existing},
        {QStringLiteral("t"), QStringLiteral("模板"), {unit(QStringLiteral("甲局"), QStringLiteral(" 王五 139 "))}});
    ASSERT_EQ(r.partners.size(), 2);
    EXPECT_TRUE(r.partners[0].received); // the task's own units stay as they were
    EXPECT_EQ(r.partners[0].headcount, 3);
    // The new unit comes after the existing ones and takes only its name and trimmed contact from
    // the template. Headcount starts at 1, and both times stay empty because applying a template
    // does not count as having notified anyone.
    const PartnerUnit &added = r.partners[1];
    EXPECT_EQ(added.name, QStringLiteral("甲局"));
    EXPECT_EQ(added.contact, QStringLiteral("王五 139"));
    EXPECT_EQ(added.headcount, 1);
    EXPECT_FALSE(added.received);
    EXPECT_EQ(added.feedback, QString());
    EXPECT_FALSE(added.notifiedAt);
    EXPECT_FALSE(added.receivedAt);
}

TEST(NotifyTemplates, ListOperationsAndIds)
{
    const QList<NotifyTemplate> list {
        {QStringLiteral("a"), QStringLiteral("甲"), {}}, {QStringLiteral("b"), QStringLiteral("乙"), {}}};
    // The id decides between replacing and adding: "b" is known and keeps its place at index 1,
    // while the unknown "c" below makes the list grow to three.
    const auto replaced = upsertNotifyTemplate(list, {QStringLiteral("b"), QStringLiteral("丙"), {}});
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].name, QStringLiteral("丙"));
    EXPECT_EQ(upsertNotifyTemplate(list, {QStringLiteral("c"), QStringLiteral("丁"), {}}).size(), 3);
    // value(0) gives a default template if the list came back empty, so a failure shows as a wrong
    // id instead of an access out of range.
    EXPECT_EQ(removeNotifyTemplate(list, QStringLiteral("a")).value(0).id, QStringLiteral("b"));
    EXPECT_EQ(list[1].name, QStringLiteral("乙"));
    // Only the units are replaced; the copy keeps the id, so it can be handed to the upsert to
    // overwrite the template it came from.
    const NotifyTemplate copy = list[0].copyWith({unit(QStringLiteral("甲局"))});
    EXPECT_EQ(copy.id, QStringLiteral("a"));
    EXPECT_EQ(copy.units.size(), 1);
    EXPECT_TRUE(list[0].units.isEmpty());

    // With the clock held still, the time part of the id can be worked out beforehand. As
    // elsewhere, the clock has to outlive the scope that points to it.
    async::ManualClock clock(at(2026, 3, 9, 10, 0));
    async::ScopedClock scoped(&clock);
    // The time here is plain milliseconds in base 36, directly after "nt" and with no separator
    // before the rest.
    const QString prefix = u"nt" + QString::number(clock.nowMs(), 36);
    const QString id = NotifyTemplate::newId();
    ASSERT_TRUE(id.startsWith(prefix)) << id.toStdString();
    // Only the length of the tail is checked, at least four characters, because its content is not
    // fixed by the clock.
    EXPECT_GE(id.size() - prefix.size(), 4);
}
