/*
 * Checks how a user profile and its résumé turn into JSON text and back, when two résumés count as
 * equal or empty, and how work records are ordered. The encoding tests compare whole strings, so
 * key order and left-out keys are part of what is fixed here. Decoding forgives most malformed
 * members, but a profile without a usable updatedAt is refused. The last two tests belong
 * together: yearMonthSortKey turns free text into a number, and the order expected from
 * sortWorksDesc follows those numbers.
 */
#include "core/logic/profile/user_profile_kv.h"

#include "core/local_time.h"

#include <gtest/gtest.h>

namespace {

// Varies just the start and the organisation; the end and the title stay null.
WorkRecord work(const QString &from, const QString &org = QStringLiteral("某局"))
{
    return {from, QString(), org, QString()};
}

} // namespace

TEST(UserProfileKv, EncodesKeysInOrderAndLeavesOutAMissingResume)
{
    UserProfileKv p;
    p.name = QStringLiteral("张三");
    p.org = QStringLiteral("某局");
    p.role = QStringLiteral("科员");
    p.updatedAt = 1773021600000;
    p.avatar = QStringLiteral(" data ");
    // With no résumé set, the key is left out altogether instead of being written as null.
    EXPECT_EQ(p.encode(),
        QStringLiteral(R"({"name":"张三","org":"某局","role":"科员","avatar":" data ","updatedAt":1773021600000})"));
    const auto back = UserProfileKv::decode(p.encode());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->resume);
    EXPECT_EQ(back->avatar, QStringLiteral(" data ")); // the avatar is not trimmed
    EXPECT_EQ(back->updatedAt, p.updatedAt);

    ProfileResume r;
    r.bio = QStringLiteral("简介");
    r.works = {{QStringLiteral("2019-03"), QStringLiteral("至今"), QStringLiteral("某局"), QStringLiteral("科员")}};
    p.resume = r;
    // A résumé that is present writes its unset members as empty strings, and it goes before
    // updatedAt, which stays last.
    EXPECT_EQ(p.encode(),
        QStringLiteral(
            R"({"name":"张三","org":"某局","role":"科员","avatar":" data ","resume":{"bio":"简介","birthDate":"",)"
            R"("political":"","education":"","joinDate":"","phone":"","email":"","works":[{"from":"2019-03",)"
            R"("to":"至今","org":"某局","title":"科员"}]},"updatedAt":1773021600000})"));
    const auto withResume = UserProfileKv::decode(p.encode());
    ASSERT_TRUE(withResume);
    EXPECT_EQ(withResume->resume, r);
}

TEST(UserProfileKv, DecodingRules)
{
    struct Case
    {
        const char *what;
        QString text;
        bool decodes;
        qint64 updatedAt = 0;
        QString name {};
        int resume = -1; // -1 none, 0 empty résumé, 1 a non-empty résumé
    };
    const Case cases[] = {
        {"no updatedAt", QStringLiteral(R"({"name":"a"})"), false},
        {"updatedAt as digits in a string", QStringLiteral(R"({"updatedAt":"1700"})"), false},
        {"updatedAt null", QStringLiteral(R"({"updatedAt":null})"), false},
        {"not an object", QStringLiteral(R"([1])"), false},
        {"not JSON", QStringLiteral("oops"), false},
        {"blank", QString(), false},
        {"fraction dropped", QStringLiteral(R"({"updatedAt":1700.9})"), true, 1700},
        {"negative fraction toward zero", QStringLiteral(R"({"updatedAt":-5.5})"), true, -5},
        {"far beyond any time", QStringLiteral(R"({"updatedAt":1e300})"), false},
        {"name as a number", QStringLiteral(R"({"name":42,"updatedAt":1})"), true, 1, QStringLiteral("42")},
        {"name trimmed", QStringLiteral(R"({"name":" 张三\u3000","updatedAt":1})"), true, 1, QStringLiteral("张三")},
        {"name missing", QStringLiteral(R"({"updatedAt":1})"), true, 1, QString()},
        {"resume a list", QStringLiteral(R"({"updatedAt":1,"resume":[]})"), true, 1, QString(), -1},
        {"resume a text", QStringLiteral(R"({"updatedAt":1,"resume":"x"})"), true, 1, QString(), -1},
        {"resume an empty object", QStringLiteral(R"({"updatedAt":1,"resume":{}})"), true, 1, QString(), 0},
        {"resume with a phone", QStringLiteral(R"({"updatedAt":1,"resume":{"phone":138}})"), true, 1, QString(), 1},
    };
    for (const Case &c : cases) {
        const auto p = UserProfileKv::decode(c.text);
        // This has to be an ASSERT, because the lines below dereference p whenever a case expects
        // a value.
        ASSERT_EQ(bool(p), c.decodes) << c.what;
        if (!p)
            continue;
        EXPECT_EQ(p->updatedAt, c.updatedAt) << c.what;
        EXPECT_EQ(p->name, c.name) << c.what;
        // Folds the optional and its emptiness into one number, so a résumé of [] (ignored, -1)
        // can be told from {} (kept but empty, 0).
        EXPECT_EQ(p->resume ? (p->resume->isEmpty() ? 0 : 1) : -1, c.resume) << c.what;
    }
    const auto phone = UserProfileKv::decode(QStringLiteral(R"({"updatedAt":1,"resume":{"phone":138}})"));
    EXPECT_EQ(phone->resume->phone, QStringLiteral("138"));
}

TEST(ProfileResume, ReadsWhatItCan)
{
    // Of the five entries in works, one survives. {"from":"2015"} has no org, {"org":"某局"} has no
    // from, "x" is not an object, and the last has a from that is blank once trimmed. The kept
    // entry lacks "to", which reads as an empty string.
    const ProfileResume r = ProfileResume::fromMap(*jsonutil::parse(QStringLiteral(
        R"({"bio":" 简介 ","email":null,"works":[{"from":"2019","org":"某局","title":" 科员 "},{"from":"2015"},
        {"org":"某局"},"x",{"from":" ","org":"某局"}]})")));
    EXPECT_EQ(r.bio, QStringLiteral("简介"));
    EXPECT_EQ(r.email, QString());
    ASSERT_EQ(r.works.size(), 1);
    EXPECT_EQ(
        r.works[0], (WorkRecord {QStringLiteral("2019"), QString(), QStringLiteral("某局"), QStringLiteral("科员")}));
    // A value of the wrong shape gives a default résumé or an empty list, not an error.
    EXPECT_EQ(ProfileResume::fromMap(Json::array()), ProfileResume());
    EXPECT_EQ(ProfileResume::fromMap(*jsonutil::parse(QStringLiteral(R"({"works":{}})"))).works.size(), 0);
}

TEST(ProfileResume, DecodingAText)
{
    // Blank or unparsable text gives no résumé at all, whereas valid JSON of the wrong kind, such
    // as a list, gives an empty one.
    EXPECT_FALSE(ProfileResume::decode(QStringLiteral("  ")));
    EXPECT_FALSE(ProfileResume::decode(QStringLiteral("not json")));
    const auto fromList = ProfileResume::decode(QStringLiteral(" [] "));
    ASSERT_TRUE(fromList);
    EXPECT_TRUE(fromList->isEmpty());
    ProfileResume r;
    r.political = QStringLiteral("群众");
    EXPECT_EQ(ProfileResume::decode(r.encode()), r);
}

TEST(ProfileResume, EmptinessAndValueEquality)
{
    ProfileResume blank;
    // Emptiness is judged on trimmed text, and the wide space counts as blank too. One work row is
    // enough to make a résumé non-empty.
    blank.bio = QStringLiteral("  ");
    blank.email = QStringLiteral("\u3000");
    EXPECT_TRUE(blank.isEmpty());
    ProfileResume oneRow;
    oneRow.works = {work(QStringLiteral("2019"))};
    EXPECT_FALSE(oneRow.isEmpty());

    ProfileResume same = oneRow;
    EXPECT_EQ(same, oneRow);
    // Equal values must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(same), qHash(oneRow));
    same.works.append(work(QStringLiteral("2015")));
    EXPECT_NE(same, oneRow);
    EXPECT_EQ(qHash(work(QStringLiteral("2019"))), qHash(work(QStringLiteral("2019"))));
}

TEST(ProfileResume, YearMonthSortKeys)
{
    struct Case
    {
        QString text;
        int key;
    };
    // The key is year * 100 + month, so "2015.9" gives 201509. A missing month counts as 1, and a
    // month out of range is clamped: 13 becomes 12 and 0 becomes 1. Text without a four-digit year
    // gives 0, and so does year 0000, whatever its month.
    const Case cases[] = {
        {QStringLiteral("2019年3月"), 201903},
        {QStringLiteral("2019-03"), 201903},
        {QStringLiteral("2015.9"), 201509},
        {QStringLiteral("2015/11"), 201511},
        {QStringLiteral(" 2015 年 11 月"), 201511},
        {QStringLiteral("2015"), 201501},
        {QStringLiteral("2015-13"), 201512},
        {QStringLiteral("2015-0"), 201501},
        {QStringLiteral("约2015年"), 201501},
        {QStringLiteral("0000-05"), 0},
        {QStringLiteral("至今"), 0},
        {QStringLiteral("15年"), 0},
        {QString(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(yearMonthSortKey(c.text), c.key) << c.text.toStdString();
}

TEST(ProfileResume, WorksSortNewestFirstAndStable)
{
    // The keys are 201509, 201903, 0 and 201903. The two equal keys are spelled differently, so
    // the list of from texts shows whether they kept their input order; "至今" has key 0 and goes
    // last.
    const QList<WorkRecord> input {work(QStringLiteral("2015.9")),
        work(QStringLiteral("2019年3月"), QStringLiteral("甲")), work(QStringLiteral("至今")),
        work(QStringLiteral("2019-03"), QStringLiteral("乙"))};
    const QList<WorkRecord> sorted = sortWorksDesc(input);
    QStringList froms;
    for (const WorkRecord &w : sorted)
        froms.append(w.from);
    EXPECT_EQ(froms,
        (QStringList {
            QStringLiteral("2019年3月"), QStringLiteral("2019-03"), QStringLiteral("2015.9"), QStringLiteral("至今")}));
    EXPECT_EQ(input[0].from, QStringLiteral("2015.9")); // the input is untouched
}
