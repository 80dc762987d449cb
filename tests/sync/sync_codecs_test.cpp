// The JSON records that travel to the server: exact texts, the tolerant decoders and their refusals,
// and a record that goes through the database and back unchanged.
#include "core/sync/sync_codecs.h"

#include "core/db/app_database.h"
#include "core/local_time.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Checks how tasks, module items and attachments turn into the JSON of synchronisation and back.
// Encoders are compared with exact texts, mostly starting from the fixed record built here.
// Decoders get literal JSON through parse() and end in one of three ways: a companion ready for
// the database, an empty result, or a SyncRecordError. The last test joins both directions, taking
// a task from text into a table and back to the same text.
Task sampleTask()
{
    Task t;
    t.id = 7;
    t.name = QStringLiteral("报送\"材料\"\n第二行");
    t.category = QStringLiteral("公文");
    t.source = TaskSource::wechat;
    t.assignDate = at(2025, 5, 8, 9, 30);
    t.deadline = at(2025, 5, 9, 18, 0);
    t.assigner = QStringLiteral("王主任");
    t.partners = QStringLiteral(R"([{"name":"办公室"}])");
    t.stages = QStringLiteral("[]");
    t.status = TaskStatus::progress;
    t.priority = TaskPriority::high;
    t.progress = 40;
    t.code = QStringLiteral("A-1");
    t.createdAt = at(2025, 5, 8, 9, 30);
    t.updatedAt = at(2025, 5, 8, 10, 0, 5);
    return t;
}

Json parse(const char *text)
{
    // The result is dereferenced unchecked, so callers must pass well-formed JSON.
    return *jsonutil::parse(QString::fromUtf8(text));
}

} // namespace

TEST(SyncCodecs, ATaskRecordHasItsKeysInOrderAndEmptyTextsForWhatItLacks)
{
    // The comparison is on text, so a moved key fails it. An unset department is written as null,
    // while the unset checklist, completedAt and deletedAt become empty texts. Partners is itself
    // JSON kept as text, which is why its quotes arrive escaped.
    EXPECT_EQ(jsonutil::dump(encodeTask(sampleTask())),
        QStringLiteral(
            R"({"id":7,"name":"报送\"材料\"\n第二行","category":"公文","department":null,"source":"wechat",)"
            R"("assignDate":"2025-05-08T09:30:00.000","deadline":"2025-05-09T18:00:00.000","assigner":"王主任",)"
            R"("partners":"[{\"name\":\"办公室\"}]","stages":"[]","checklist":"","status":"progress",)"
            R"("priority":"high","remark":"","workSummary":"","progress":40,"code":"A-1",)"
            R"("createdAt":"2025-05-08T09:30:00.000","updatedAt":"2025-05-08T10:00:05.000",)"
            R"("completedAt":"","deletedAt":""})"));
}

TEST(SyncCodecs, ControlCharactersAreEscapedAndEverythingElseIsWrittenAsItIs)
{
    Task t = sampleTask();
    t.remark = QString::fromUtf8("a\x01\tb\\é中");
    const QString text = jsonutil::dump(encodeTask(t));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("remark":"a\u0001\tb\\é中")"))) << text.toStdString();
}

TEST(SyncCodecs, ATaskWrittenDirectlyIsTheTextOfItsEncodedValue)
{
    QString every;
    // All 128 ASCII characters in one text, including NUL, the quote, the backslash and DEL.
    for (char16_t c = 0; c < 0x80; ++c)
        every.append(QChar(c));
    // A QString can hold half of a surrogate pair, which UTF-8 cannot express. Both writers must
    // treat such halves alike, wherever they stand in the text.
    const QString texts[] = {
        QString(),
        every,
        QStringLiteral("中文，全角“引号”😀"),
        QString(QChar(0xD83D)) + QStringLiteral("lone high"),
        QStringLiteral("lone low") + QChar(0xDE00),
        QStringLiteral("high at the end") + QChar(0xD83D),
        QString(QChar(0xDE00)) + QChar(0xD83D),
        QString::fromUtf8("\u00e9 \\\" \x7f \u2028"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        Task t = sampleTask();
        t.name = text;
        t.remark = text;
        t.department = text;
        t.checklist = text;
        // Five milliseconds must be padded to .005.
        t.completedAt = at(2025, 6, 1, 8, 0, 0, 5);
        EXPECT_EQ(encodeTaskText(t), jsonutil::dump(encodeTask(t)));
        // The second pass covers the unset optionals, a negative id and zero progress.
        t.department.reset();
        t.checklist.reset();
        t.id = -9;
        t.progress = 0;
        EXPECT_EQ(encodeTaskText(t), jsonutil::dump(encodeTask(t)));
    }
}

TEST(SyncCodecs, ListsAreWrittenInIdOrderWhateverTheRowOrder)
{
    Task a = sampleTask();
    Task b = sampleTask();
    b.id = 3;
    // The lower id gets the later deadline, so sorting by deadline would put task 7 first and fail
    // below.
    b.deadline = at(2025, 6, 1);
    EXPECT_EQ(encodeTasks({a, b}), encodeTasks({b, a}));
    EXPECT_TRUE(encodeTasks({a, b}).startsWith(QStringLiteral(R"([{"id":3,)")));

    Attachment x;
    x.id = 2;
    x.name = QStringLiteral("x.png");
    // With equal times, the id is all that can order these two.
    x.createdAt = x.updatedAt = at(2025, 5, 1);
    Attachment y = x;
    y.id = 1;
    EXPECT_EQ(encodeAttachments({x, y}), encodeAttachments({y, x}));
    EXPECT_EQ(encodeTasks({}), QStringLiteral("[]"));
}

TEST(SyncCodecs, DateTexts)
{
    using synccodec::dateText;
    EXPECT_EQ(dateText(at(2025, 5, 9, 18, 0)), QStringLiteral("2025-05-09T18:00:00.000"));
    // What the database hands out is in the system zone and still reads as local time.
    EXPECT_EQ(
        dateText(QDateTime::fromSecsSinceEpoch(at(2025, 5, 9, 18, 0).toSecsSinceEpoch(), QTimeZone::systemTimeZone())),
        QStringLiteral("2025-05-09T18:00:00.000"));
    // A UTC time keeps its clock reading and gains a Z; a local one is written without a zone.
    EXPECT_EQ(dateText(QDateTime(QDate(2025, 5, 9), QTime(10, 0, 0, 120), Qt::UTC)),
        QStringLiteral("2025-05-09T10:00:00.120Z"));
    EXPECT_EQ(dateText(std::optional<QDateTime>()), QString());
    const qint64 micros = at(2025, 5, 9, 18, 0, 5, 123).toMSecsSinceEpoch() * 1000;
    // A remainder below a millisecond extends the fraction to six digits: 123 ms and 456 µs give
    // .123456. Without one it stays at three.
    EXPECT_EQ(synccodec::dateTextMicros(micros + 456), QStringLiteral("2025-05-09T18:00:05.123456"));
    EXPECT_EQ(synccodec::dateTextMicros(micros), QStringLiteral("2025-05-09T18:00:05.123"));

    struct Case
    {
        Json value;
        std::optional<QDateTime> expected;
    };
    // 10:00Z is expected to equal 18:00 local time, so the tests must run in a zone eight hours
    // ahead of UTC. The number 20250509 is refused although its digits look like a date.
    const Case cases[] = {
        {Json("2025-05-09T18:00:00.000"), at(2025, 5, 9, 18)},
        {Json("2025-05-09 18:00"), at(2025, 5, 9, 18)},
        {Json("2025-05-09"), at(2025, 5, 9)},
        {Json("2025-05-09T10:00:00Z"), at(2025, 5, 9, 18)},
        {Json(""), std::nullopt},
        {Json("明天"), std::nullopt},
        {Json(20250509), std::nullopt},
        {Json(nullptr), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = synccodec::parseDate(c.value);
        // Has to be an ASSERT: past it, a parsed value guarantees that the expected one may be
        // dereferenced too.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value.dump();
        if (got) {
            // Compares instants, so the zone in which the parser returns its result does not
            // matter.
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.value.dump();
        }
    }
}

TEST(SyncCodecs, TheTaskDecoderFillsDefaultsAndRefusesWhatItCannotPlace)
{
    const auto minimal = decodeTaskCompanion(parse(R"({"id":4.9,"name":"n","deadline":"2025-05-09T18:00:00.000",)"
                                                   R"("priority":"urgent","source":"fax","status":"DONE",)"
                                                   R"("department":"  ","category":12})"));
    ASSERT_TRUE(minimal);
    // The fraction is cut off, not rounded: 4.9 gives 4.
    EXPECT_EQ(minimal->id.value(), 4);
    // The record has no assignDate, so the deadline stands in for it.
    EXPECT_EQ(minimal->assignDate.value(), at(2025, 5, 9, 18));
    EXPECT_EQ(minimal->priority.value(), TaskPriority::mid);
    EXPECT_EQ(minimal->source.value(), TaskSource::other);
    // Status names are case-sensitive: "DONE" is unknown and falls back to progress.
    EXPECT_EQ(minimal->status.value(), TaskStatus::progress);
    // A department of nothing but spaces counts as none.
    EXPECT_EQ(minimal->department.value(), std::nullopt);
    EXPECT_EQ(minimal->category.value(), QStringLiteral("12"));
    EXPECT_EQ(minimal->partners.value(), QStringLiteral("[]"));
    EXPECT_EQ(minimal->checklist.value(), QString());
    EXPECT_EQ(minimal->progress.value(), 0);
    // Unlike progress or partners, a missing repeatRule gets no default and stays unset in the
    // companion.
    EXPECT_FALSE(minimal->repeatRule.present());

    // A missing deadline, a name that is not text or a missing id gives an empty result. An id or
    // progress of the wrong type throws instead, so callers have to handle both.
    EXPECT_FALSE(decodeTaskCompanion(parse(R"({"id":1,"name":"n"})")));
    EXPECT_FALSE(decodeTaskCompanion(parse(R"({"id":1,"name":5,"deadline":"2025-05-09"})")));
    EXPECT_FALSE(decodeTaskCompanion(parse(R"({"name":"n","deadline":"2025-05-09"})")));
    EXPECT_THROW(decodeTaskCompanion(parse(R"({"id":"1","name":"n","deadline":"2025-05-09"})")), SyncRecordError);
    EXPECT_THROW(
        decodeTaskCompanion(parse(R"({"id":1,"name":"n","deadline":"2025-05-09","progress":"5"})")), SyncRecordError);
}

TEST(SyncCodecs, ModuleRecords)
{
    ModuleItem m;
    m.id = 9;
    m.module = WorkModule::seal;
    m.title = QStringLiteral("用印");
    m.date = at(2025, 5, 9);
    m.status = TaskStatus::done;
    m.detail = QStringLiteral(R"({"份数":"2"})");
    m.createdAt = m.updatedAt = at(2025, 5, 9, 8);
    EXPECT_EQ(jsonutil::dump(encodeModuleItem(m)),
        QStringLiteral(
            R"({"id":9,"module":"seal","title":"用印","date":"2025-05-09T00:00:00.000","status":"done",)"
            R"("detail":"{\"份数\":\"2\"}","createdAt":"2025-05-09T08:00:00.000","updatedAt":"2025-05-09T08:00:00.000"})"));

    ModuleItem duty = m;
    duty.id = 10;
    duty.module = WorkModule::duty;
    // The duty item has no key in the result, yet the decoder below accepts a duty record. The two
    // directions do not cover the same modules.
    const QMap<QString, QString> texts = encodeModuleItems({m, duty});
    EXPECT_EQ(texts.keys(), QStringList {QStringLiteral("work_seals_data")});

    const auto d = decodeModuleItemCompanion(parse(R"({"id":1,"module":"duty","title":"t","date":"2025-05-09"})"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->module.value(), WorkModule::duty);
    EXPECT_EQ(d->detail.value(), QStringLiteral("{}"));
    // A module name the decoder does not take gives an empty result, while an id of the wrong type
    // throws.
    EXPECT_FALSE(decodeModuleItemCompanion(parse(R"({"id":1,"module":"party","title":"t","date":"2025-05-09"})")));
    EXPECT_THROW(decodeModuleItemCompanion(parse(R"({"id":[],"module":"seal","title":"t","date":"2025-05-09"})")),
        SyncRecordError);
}

TEST(SyncCodecs, AttachmentRecordsLeaveAbsentCabinetFieldsToTheLocalRow)
{
    const auto a = decodeAttachmentCompanion(parse(R"({"id":"17","name":"a.pdf","taskId":3,"remoteUrl":""})"));
    ASSERT_TRUE(a);
    // An attachment id may be text holding a number, which the task decoder answers with an
    // exception.
    EXPECT_EQ(a->id.value(), 17);
    EXPECT_EQ(a->taskId.value(), std::optional<qint64>(3));
    EXPECT_EQ(a->path.value(), QString());
    EXPECT_EQ(a->tags.value(), QStringLiteral("[]"));
    EXPECT_EQ(a->remoteUrl.value(), std::nullopt);
    // Path and tags got defaults above, but these fields stay not present, so that a write can
    // leave the stored values alone.
    EXPECT_FALSE(a->starFlag.present());
    EXPECT_FALSE(a->folderId.present());
    EXPECT_FALSE(a->dueSource.present());

    const auto b = decodeAttachmentCompanion(
        parse(R"({"id":1,"name":"b","star":"true","red":true,"opens":"4","dueSource":7,"folderId":""})"));
    ASSERT_TRUE(b);
    // The text "true" is not a boolean and reads as false, while opens does accept the text "4".
    EXPECT_EQ(b->starFlag.value(), false);
    EXPECT_EQ(b->redFlag.value(), true);
    EXPECT_EQ(b->opens.value(), 4);
    EXPECT_EQ(b->dueSource.value(), QStringLiteral("manual"));
    // An empty folderId is present with no value, which clears the folder; an absent one, as in
    // the first record, says nothing about it.
    EXPECT_TRUE(b->folderId.present());
    EXPECT_EQ(b->folderId.value(), std::nullopt);

    EXPECT_FALSE(decodeAttachmentCompanion(parse(R"({"id":1})")));
    // Text that is no number gives an empty result here, not an exception.
    EXPECT_FALSE(decodeAttachmentCompanion(parse(R"({"id":"x","name":"b"})")));
}

TEST(SyncCodecs, ARecordStoredAndReadBackEncodesToTheSameText)
{
    AppDatabase db(openAppDatabaseConnectionAt(testsupport::testDir() + QStringLiteral("/codec.sqlite3")));
    Task t = sampleTask();
    // Fills optional fields that the sample leaves unset, so that they make the trip as well.
    t.department = QStringLiteral("综合科");
    t.checklist = QStringLiteral(R"([{"id":"c1","text":"x","done":false}])");
    t.completedAt = at(2025, 5, 9, 17);
    const QString text = jsonutil::dump(encodeTask(t));
    const auto companion = decodeTaskCompanion(*jsonutil::parse(text));
    ASSERT_TRUE(companion);
    const QList<Task> rows = testsupport::await(db.run([c = *companion](sql::Connection &conn) {
        tasksTable.insert(conn, c);
        return tasksTable.select(conn);
    }));
    ASSERT_EQ(rows.size(), 1);
    // One text comparison covers every encoded field, including the id and the dates, which the
    // database hands back in the system zone.
    EXPECT_EQ(jsonutil::dump(encodeTask(rows.first())), text);
}
