/*
 * Fixes the contents of the module form schemas and the behaviour of the functions driven by them:
 * reading details, subtitles, validation, search and saving. A saved form is split in two: the
 * title and one date field go to columns of the row, and the remaining shown, filled fields go to
 * a JSON detail text, which repeats the title. moduleFieldValue reverses that split, so the
 * round-trip tests build a row from a form, store it through item() and read the fields back.
 * Tests that depend on the current time install a manual clock first.
 */
#include "core/db/module_items.h"
#include "core/local_time.h"
#include "core/logic/records/module_schemas.h"
#include "platform/async/clock.h"

#include <gtest/gtest.h>

namespace {

// Builds a stored row with a fixed id, status and timestamps. The detail is taken as raw text, so
// a test can pass broken JSON.
ModuleItem item(WorkModule module, const QString &title, const QString &detail, QDateTime date = at(2026, 3, 5, 9))
{
    ModuleItem m;
    m.id = 7;
    m.module = module;
    m.title = title;
    m.date = date;
    m.status = TaskStatus::progress;
    m.detail = detail;
    m.createdAt = at(2026, 3, 1, 8);
    m.updatedAt = at(2026, 3, 1, 8);
    return m;
}

// Tests hold this reference for their whole body, so it relies on kModuleSchemas() handing out
// storage that outlives the call.
const ModuleSchema &schema(WorkModule m)
{
    return kModuleSchemas().at(m);
}

// Keeps the order of the fields, so comparing the result checks order as well as presence.
QStringList keysOf(const ModuleSchema &s)
{
    QStringList out;
    for (const auto &f : s.fields)
        out << f.key;
    return out;
}

// Installs a manual clock for one test.
struct FixedNow
{
    // The global clock points into this object, so it must stay in scope, unmoved, while the
    // tested code reads the time.
    explicit FixedNow(const QDateTime &t)
        : clock(t)
    {
        async::Clock::setCurrent(&clock);
    }
    // The destructor body runs before the clock member is destroyed, so the global pointer is
    // cleared while it is still valid. It resets to null instead of restoring an earlier clock, so
    // two of these must not be nested.
    ~FixedNow() { async::Clock::setCurrent(nullptr); }
    async::ManualClock clock;
};

} // namespace

TEST(ModuleSchemas, SevenSchemasInTheirOrderWithTheirLooks)
{
    const QList<WorkModule> order = {WorkModule::meeting, WorkModule::schedule, WorkModule::document, WorkModule::trip,
        WorkModule::seal, WorkModule::supply, WorkModule::duty};
    EXPECT_EQ(kModuleSchemas().keys(), order);
    struct Look
    {
        WorkModule module;
        const char *label;
        QRgb color;
        QStringList search;
        const char *dateKey;
    };
    const Look looks[] = {
        {WorkModule::meeting, "会议", 0xFF0A84FF, {"sendTo", "receiver", "place"}, "meetingAt"},
        {WorkModule::schedule, "日程", 0xFF5856D6, {"person", "place"}, "date"},
        {WorkModule::document, "文件收发", 0xFF0A84FF, {"no", "sourceUnit", "handler", "category"}, "date"},
        {WorkModule::trip, "外出", 0xFF30B15C, {"place", "members"}, "time"},
        {WorkModule::seal, "用章", 0xFFFF453A, {"user", "approver"}, "time"},
        {WorkModule::supply, "物资", 0xFFFF9F0A, {"spec", "handler", "sourceUnit"}, "time"},
        {WorkModule::duty, "值班", 0xFFAF52DE, {"person", "place"}, "date"},
    };
    for (const Look &l : looks) {
        const ModuleSchema &s = schema(l.module);
        // The same checks run for each module, so the trace puts the label into a failure message.
        SCOPED_TRACE(l.label);
        EXPECT_EQ(s.label, QString::fromUtf8(l.label));
        EXPECT_EQ(s.color, l.color);
        EXPECT_EQ(s.searchKeys, l.search);
        EXPECT_EQ(s.dateField().key, QString::fromUtf8(l.dateKey));
        EXPECT_FALSE(s.icon.isEmpty());
        EXPECT_TRUE(s.field("title")->required);
        EXPECT_EQ(s.fields.last().key, u"remark");
        EXPECT_TRUE(s.fields.last().wide);
        // A row has a single date column, so exactly one field may feed it. The key of that field
        // differs by module: meetingAt, date or time.
        int dateColumns = 0;
        for (const auto &f : s.fields)
            dateColumns += f.dateColumn ? 1 : 0;
        EXPECT_EQ(dateColumns, 1);
    }
}

TEST(ModuleSchemas, FieldsOfEveryFormInOrder)
{
    // A meeting has two time fields, notifyAt and meetingAt, but just the second is the date
    // column.
    EXPECT_EQ(keysOf(schema(WorkModule::meeting)),
        (QStringList {"title", "sendTo", "receiver", "notifyAt", "meetingAt", "place", "remark"}));
    EXPECT_EQ(keysOf(schema(WorkModule::schedule)),
        (QStringList {"title", "date", "person", "start", "end", "place", "remark"}));
    EXPECT_EQ(keysOf(schema(WorkModule::document)),
        (QStringList {"title", "no", "direction", "date", "secret", "sourceUnit", "docKind", "category", "handler",
            "sendScope", "receipt", "remark"}));
    EXPECT_EQ(keysOf(schema(WorkModule::trip)),
        (QStringList {"time", "type", "title", "place", "members", "summary", "useCar", "remark"}));
    EXPECT_EQ(keysOf(schema(WorkModule::seal)), (QStringList {"time", "user", "title", "approver", "remark"}));
    EXPECT_EQ(keysOf(schema(WorkModule::supply)),
        (QStringList {"title", "spec", "qty", "kind", "time", "handler", "sourceUnit", "remark"}));
    EXPECT_EQ(
        keysOf(schema(WorkModule::duty)), (QStringList {"title", "date", "person", "start", "end", "place", "remark"}));

    const ModuleSchema &doc = schema(WorkModule::document);
    EXPECT_EQ(doc.field("direction")->options, (QStringList {"发文", "收文"}));
    EXPECT_EQ(doc.field("direction")->defaultValue, u"收文");
    EXPECT_EQ(doc.field("secret")->options, (QStringList {"公开", "内部", "秘密", "机密", "绝密"}));
    EXPECT_EQ(doc.field("docKind")->options.size(), 9);
    EXPECT_EQ(doc.field("category")->type, ModuleFieldType::category);
    EXPECT_EQ(doc.field("category")->hint, u"与任务类目一致");
    EXPECT_EQ(doc.field("no")->hint, u"如：明电〔2026〕45号");
    // These two fields depend on opposite directions, so a given direction shows at most one of
    // them. That also decides which one is saved, as ShownFieldsDecideWhatIsSaved checks.
    EXPECT_EQ(doc.field("sendScope")->showWhenValue, u"发文");
    EXPECT_EQ(doc.field("receipt")->showWhenValue, u"收文");
    EXPECT_EQ(doc.field("receipt")->options, (QStringList {"待回执", "已回执", "已办结"}));

    const ModuleSchema &trip = schema(WorkModule::trip);
    EXPECT_EQ(trip.field("type")->defaultValue, u"外出调研");
    EXPECT_EQ(trip.field("useCar")->defaultValue, u"否");
    EXPECT_TRUE(trip.field("summary")->wide);
    const ModuleSchema &supply = schema(WorkModule::supply);
    EXPECT_EQ(supply.field("qty")->type, ModuleFieldType::positiveInt);
    EXPECT_TRUE(supply.field("qty")->required);
    EXPECT_EQ(supply.field("kind")->options, (QStringList {"入库", "领用"}));
    EXPECT_EQ(supply.field("kind")->defaultValue, u"入库");
    EXPECT_TRUE(schema(WorkModule::seal).field("user")->required);
    EXPECT_TRUE(schema(WorkModule::seal).field("approver")->required);
    EXPECT_EQ(schema(WorkModule::seal).field("title")->label, u"文件名称");
    EXPECT_EQ(schema(WorkModule::meeting).field("receiver")->label, u"接收方（参会人）");
    // Duty and schedule list the same field keys but are separate definitions, so a hint on one
    // does not appear on the other. A field without a hint holds nullopt, not an empty string.
    EXPECT_EQ(schema(WorkModule::duty).field("place")->hint, u"如：值班室");
    EXPECT_EQ(schema(WorkModule::schedule).field("place")->hint, std::nullopt);
}

TEST(ModuleSchemas, DetailReadsAnyObjectAndNothingElse)
{
    struct Case
    {
        const char *detail;
        ModuleDetailMap expected;
    };
    // Values that are not strings become text: 5 turns into "5", true into "true" and null into an
    // empty string. Anything other than a JSON object gives an empty map instead of an error,
    // which lets callers treat a damaged detail as one with no members.
    const Case cases[] = {
        {R"({"qty": 5, "x": null})", {{"qty", "5"}, {"x", ""}}},
        {R"({"b": "2", "a": "1"})", {{"b", "2"}, {"a", "1"}}},
        {R"({"f": 1.5, "t": true})", {{"f", "1.5"}, {"t", "true"}}},
        {R"([1, 2])", {}},
        {"not json", {}},
        {"", {}},
        {R"("text")", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(moduleDetailOf(item(WorkModule::supply, "口罩", c.detail)), c.expected);
    }
}

TEST(ModuleSchemas, SubtitlesJoinWhatIsThere)
{
    struct Case
    {
        WorkModule module;
        const char *detail;
        const char *subtitle;
    };
    // An empty part disappears together with its separator and its fixed wording, so a seal
    // without an approver shows no "审批". The car is mentioned for "是" but not for "否". Supply kind
    // and quantity form one part, which is why a quantity alone gives " × 3" with its leading
    // space. Values are not trimmed here, as " N95 " shows.
    const Case cases[] = {
        {WorkModule::meeting, R"({"receiver":"各科室","place":"三楼"})", "各科室 · 三楼"},
        {WorkModule::meeting, R"({"receiver":"","place":"三楼"})", "三楼"},
        {WorkModule::schedule, R"({"start":"09:00","place":"党办"})", "09:00 开始 · 党办"},
        {WorkModule::schedule, R"({"place":"党办"})", "党办"},
        {WorkModule::document, R"({"no":"明电〔2026〕45号","direction":"收文","secret":"内部"})",
            "明电〔2026〕45号 · 收文 · 内部"},
        {WorkModule::trip, R"({"place":"北京","members":"张三","useCar":"是"})", "北京 · 张三 · 用车"},
        {WorkModule::trip, R"({"place":"北京","useCar":"否"})", "北京"},
        {WorkModule::seal, R"({"user":"李四","approver":"王五"})", "李四 · 审批 王五"},
        {WorkModule::seal, R"({"user":"李四"})", "李四"},
        {WorkModule::supply, R"({"spec":"N95","kind":"入库","qty":"20","sourceUnit":"市局"})",
            "N95 · 入库 × 20 · 市局"},
        {WorkModule::supply, R"({"qty":"3"})", " × 3"},
        {WorkModule::supply, R"({"spec":" N95 "})", " N95 "},
        {WorkModule::duty, R"({"person":"赵六","place":"值班室"})", "赵六 · 值班室"},
        {WorkModule::duty, "bad", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail);
        const ModuleSchema &s = schema(c.module);
        EXPECT_EQ(s.subtitle(moduleDetailOf(item(c.module, "t", c.detail))), QString::fromUtf8(c.subtitle));
    }
}

TEST(ModuleSchemas, ValidationMessages)
{
    struct Case
    {
        const char *name;
        WorkModule module;
        ModuleFormValues values;
        QMap<QString, QString> errors;
    };
    // Checks run in two stages. Single fields come first, and start is compared with end just when
    // those passed, so a blank title together with 09:00 to 08:00 reports the title alone. The end
    // must be strictly later on the same day, so a night duty from 18:00 to 08:00 is refused.
    // Hours may have one digit, but minutes need exactly two. Blanks are trimmed before checking,
    // including the wide space, so " 12 " is a valid quantity.
    const Case cases[] = {
        {"required title missing", WorkModule::meeting, {}, {{"title", "请填写主题"}}},
        {"blanks only are missing", WorkModule::seal, {{"title", " 章 "}, {"user", "　"}, {"approver", "王"}},
            {{"user", "请填写用章人"}}},
        {"equal times refused", WorkModule::schedule, {{"title", "会"}, {"start", "09:00"}, {"end", "09:00"}},
            {{"end", "结束时间需晚于开始时间"}}},
        {"end before start refused", WorkModule::duty, {{"title", "班"}, {"start", "18:00"}, {"end", "08:00"}},
            {{"end", "结束时间需晚于开始时间"}}},
        {"start without end passes", WorkModule::schedule, {{"title", "会"}, {"start", "14:00"}}, {}},
        {"field error stops the cross check", WorkModule::schedule,
            {{"title", "  "}, {"start", "09:00"}, {"end", "08:00"}}, {{"title", "请填写事项标题"}}},
        {"one-digit hour passes", WorkModule::duty, {{"title", "班"}, {"start", "9:05"}}, {}},
        {"one-digit minute refused", WorkModule::duty, {{"title", "班"}, {"start", "9:5"}},
            {{"start", "格式应为 HH:mm"}}},
        {"three-digit minute refused", WorkModule::duty, {{"title", "班"}, {"end", "09:005"}},
            {{"end", "格式应为 HH:mm"}}},
        {"zero quantity", WorkModule::supply, {{"title", "口罩"}, {"qty", "0"}}, {{"qty", "请输入正整数"}}},
        {"negative quantity", WorkModule::supply, {{"title", "口罩"}, {"qty", "-3"}}, {{"qty", "请输入正整数"}}},
        {"quantity that is no number", WorkModule::supply, {{"title", "口罩"}, {"qty", "十"}},
            {{"qty", "请输入正整数"}}},
        {"quantity missing", WorkModule::supply, {{"title", "口罩"}}, {{"qty", "请填写数量"}}},
        {"twelve passes", WorkModule::supply, {{"title", "口罩"}, {"qty", " 12 "}}, {}},
        {"hidden field is not checked", WorkModule::document, {{"title", "文"}, {"direction", "收文"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole map also catches an error reported for a field that should have
        // passed.
        EXPECT_EQ(validateModuleForm(schema(c.module), c.values), c.errors);
    }
}

TEST(ModuleSchemas, SearchLooksAtTitleAndSearchKeysOnly)
{
    const ModuleItem mask = item(WorkModule::supply, "口罩", R"({"spec":"n95 型","remark":"仓库"})");
    // The query is trimmed and case is ignored, so "  N95 " finds "n95 型". A query that is blank
    // after trimming matches the item.
    EXPECT_TRUE(moduleMatchQuery(mask, QStringLiteral("  N95 ")));
    EXPECT_TRUE(moduleMatchQuery(mask, QStringLiteral("口")));
    EXPECT_TRUE(moduleMatchQuery(mask, QStringLiteral("　")));
    // The word is present in the detail, but under remark, which is not among the search keys of
    // this module.
    EXPECT_FALSE(moduleMatchQuery(mask, QStringLiteral("仓库")));

    const ModuleItem seal
        = item(WorkModule::seal, "党建材料", R"({"user":"李四","approver":"王主任","remark":"加急"})");
    EXPECT_TRUE(moduleMatchQuery(seal, QStringLiteral("王主任")));
    EXPECT_FALSE(moduleMatchQuery(seal, QStringLiteral("加急")));
    EXPECT_TRUE(moduleMatchQuery(item(WorkModule::meeting, "Weekly Sync", "{}"), QStringLiteral("weekly")));
    // A broken detail adds nothing to search, so the title alone is compared.
    EXPECT_FALSE(moduleMatchQuery(item(WorkModule::meeting, "例会", "broken"), QStringLiteral("三楼")));
}

TEST(ModuleSchemas, ScheduleDateRoundTripsThroughTheForm)
{
    const ModuleSchema &s = schema(WorkModule::schedule);
    const ModuleFormValues values = {{"title", " 列席例会 "}, {"date", "2026-03-05"}, {"start", "09:00"}};
    const ModuleItemsCompanion row = moduleItemInsertFromForm(s, values);
    EXPECT_EQ(row.module.value(), WorkModule::schedule);
    EXPECT_EQ(row.title.value(), u"列席例会");
    // A date without a time is placed at 09:00. That hour does not need the start field: the duty
    // date in EmptyOrBadDateFieldGivesNow has no start and gets the same hour.
    EXPECT_EQ(row.date.value(), at(2026, 3, 5, 9, 0));
    EXPECT_EQ(row.status.value(), TaskStatus::progress);
    // The title is trimmed here as well as in its column. The date is missing because the column
    // holds it, and a second copy could drift from the first.
    EXPECT_EQ(row.detail.value(), QStringLiteral(R"({"title":"列席例会","start":"09:00"})"));
    EXPECT_FALSE(row.createdAt.present());

    // Stands in for a trip through the database, so the values below come from the row and not
    // from the form.
    ModuleItem stored = item(WorkModule::schedule, row.title.value(), row.detail.value(), row.date.value());
    const ModuleFieldDef &date = *s.field("date");
    // The date field is read from the column and turned back into form text, while start comes
    // from the detail. A field that was not saved reads as an empty string.
    EXPECT_EQ(moduleFieldValue(stored, date), u"2026-03-05");
    EXPECT_EQ(formatModuleValue(date, moduleFieldValue(stored, date)), u"03-05 周四");
    EXPECT_EQ(moduleFieldValue(stored, *s.field("start")), u"09:00");
    EXPECT_EQ(moduleFieldValue(stored, *s.field("place")), QString());
}

TEST(ModuleSchemas, MeetingTimeLivesInTheColumnAndNoticeTimeInTheDetail)
{
    const ModuleSchema &s = schema(WorkModule::meeting);
    const ModuleFormValues values = {{"title", "主任办公会"}, {"notifyAt", "2026-03-04T10:00:00.000"},
        {"meetingAt", "2026-03-05T14:30:00.000"}, {"place", "三楼会议室"}};
    const ModuleItemsCompanion row = moduleItemInsertFromForm(s, values);
    // meetingAt becomes the column value and is left out of the detail, while notifyAt stays in
    // the detail as the text the form supplied.
    EXPECT_EQ(row.date.value(), at(2026, 3, 5, 14, 30));
    EXPECT_EQ(row.detail.value(),
        QStringLiteral(R"({"title":"主任办公会","notifyAt":"2026-03-04T10:00:00.000","place":"三楼会议室"})"));
    const ModuleItem stored = item(WorkModule::meeting, "主任办公会", row.detail.value(), row.date.value());
    EXPECT_EQ(moduleFieldValue(stored, *s.field("meetingAt")), u"2026-03-05T14:30:00.000");
    EXPECT_EQ(formatModuleValue(*s.field("meetingAt"), u"2026-03-05T14:30:00.000"_qs), u"03-05 14:30");
    // Text that cannot be parsed as a time is shown unchanged. In the next check, place is not a
    // date field, so even a text that looks like a date is left alone.
    EXPECT_EQ(formatModuleValue(*s.field("notifyAt"), u"昨天"_qs), u"昨天");
    EXPECT_EQ(formatModuleValue(*s.field("place"), u"2026-03-05"_qs), u"2026-03-05");
}

TEST(ModuleSchemas, EmptyOrBadDateFieldGivesNow)
{
    // The odd time, with its five seconds, cannot be confused with the 09:00 given to a plain
    // date, so a result equal to it must come from the clock.
    FixedNow now(at(2026, 3, 9, 16, 20, 5));
    EXPECT_EQ(parseModuleDateColumn(schema(WorkModule::trip), {{"title", "调研"}}), at(2026, 3, 9, 16, 20, 5));
    EXPECT_EQ(parseModuleDateColumn(schema(WorkModule::duty), {{"date", "3月5日"}}), at(2026, 3, 9, 16, 20, 5));
    // Surrounding blanks do not make a date bad; it is trimmed before parsing.
    EXPECT_EQ(parseModuleDateColumn(schema(WorkModule::duty), {{"date", " 2026-03-05 "}}), at(2026, 3, 5, 9));
}

TEST(ModuleSchemas, ShownFieldsDecideWhatIsSaved)
{
    const ModuleSchema &s = schema(WorkModule::document);
    // Three of these values are dropped on saving: date belongs to the column, sendScope is hidden
    // while the direction is "收文", and remark is blank.
    ModuleFormValues values = {{"title", "通报"}, {"direction", "收文"}, {"date", "2026-03-05"},
        {"sendScope", "各单位"}, {"receipt", "待回执"}, {"remark", "   "}};
    EXPECT_EQ(moduleDetailText(s, values), QStringLiteral(R"({"title":"通报","direction":"收文","receipt":"待回执"})"));
    // Changing the direction swaps the two dependent fields, although the values still contain
    // both. A value left over from a hidden field therefore does not reach the detail.
    values["direction"] = QStringLiteral("发文");
    EXPECT_EQ(
        moduleDetailText(s, values), QStringLiteral(R"({"title":"通报","direction":"发文","sendScope":"各单位"})"));
    EXPECT_EQ(moduleDetailText(schema(WorkModule::seal), {{"title", "章"}}), QStringLiteral(R"({"title":"章"})"));
}

TEST(ModuleSchemas, EditingKeepsIdentityAndDropsUnknownMembers)
{
    // Editing stamps updatedAt from the clock. This time differs from the 1 March that item()
    // sets, so an unchanged stamp would show.
    FixedNow now(at(2026, 3, 10, 11, 0));
    const ModuleItem old
        = item(WorkModule::trip, "调研", R"({"title":"调研","legacy":"x","place":"县里"})", at(2026, 3, 2, 8, 30));
    const ModuleItem edited = moduleItemEditedFromForm(
        old, schema(WorkModule::trip), {{"title", "调研二"}, {"time", "2026-03-03T08:30:00.000"}, {"place", "市里"}});
    EXPECT_EQ(edited.id, old.id);
    EXPECT_EQ(edited.module, WorkModule::trip);
    EXPECT_EQ(edited.status, old.status);
    EXPECT_EQ(edited.createdAt, old.createdAt);
    EXPECT_EQ(edited.updatedAt, at(2026, 3, 10, 11, 0));
    EXPECT_EQ(edited.title, u"调研二");
    EXPECT_EQ(edited.date, at(2026, 3, 3, 8, 30));
    // The detail is rebuilt from the form and not merged into the old text, so "legacy", which is
    // no field of the schema, is gone. The time appears in the date column instead.
    EXPECT_EQ(edited.detail, QStringLiteral(R"({"title":"调研二","place":"市里"})"));
}
