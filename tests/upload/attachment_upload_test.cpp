// The attachment upload service against the loopback server: what is sent and how, the retry queue
// in the settings table, re-encoding above the limit, and the progress labels.

#include "core/db/app_database.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/attachments/recording_names.h"
#include "core/network/auth_event_bus.h"
#include "core/network/http_client.h"
#include "core/network/server_config.h"
#include "core/upload/attachment_upload.h"

#include "support/await_task.h"
#include "support/loopback_server.h"
#include "support/test_env.h"

#include "platform/async/clock.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Gives a PNG of the wanted size. A plain fill compresses to almost nothing, while random pixels
// hardly compress, which is how a test gets a file above the upload limit.
QByteArray pngBytes(int w, int h, bool noisy)
{
    QImage image(w, h, QImage::Format_RGB32);
    if (noisy) {
        auto *rng = QRandomGenerator::global();
        for (int y = 0; y < h; ++y) {
            // RGB32 keeps one 32-bit word per pixel and ignores its top byte, so a line can be
            // written as words and each random value is a valid pixel.
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = rng->generate();
        }
    } else {
        image.fill(Qt::darkCyan);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return out;
}

// Wires the real service to a real database and the loopback server. The service and the client
// hold pointers and lambdas into the members above them, so the declaration order matters: the
// service has to be destroyed before what it points to.
class UploadTest : public ::testing::Test
{
protected:
    // Time moves only when a test advances this clock, so the delay after a sign-in can be checked
    // to the millisecond without waiting.
    async::ManualClock clock {QDateTime(QDate(2026, 6, 1), QTime(9, 0))};
    async::ScopedClock useClock {&clock};
    testsupport::LoopbackServer server;
    AuthEventBus bus;
    std::optional<QString> token;
    // The token is read through the lambda at call time, so signIn() takes effect without building
    // a new client or service.
    HttpClient client {[this] { return token; }, &bus};
    AppDatabase db {openAppDatabaseConnection()};
    AttachmentUploadProgress progress;
    QStringList summaries;
    // The service hands over a change to apply instead of a finished value. The fixture applies it
    // to its own progress and notes a summary only when the text differs from the last one, so
    // repeated ticks leave one entry.
    AttachmentUploadService service {&db, &client, [this] { return token; },
        [this](std::function<AttachmentUploadProgress(const AttachmentUploadProgress &)> change) {
            progress = change(progress);
            if (summaries.isEmpty() || summaries.last() != progress.summaryLabel())
                summaries << progress.summaryLabel();
        }};

    UploadTest() { client.setBaseUrlForTesting(server.baseUrl()); }

    void signIn() { token = server.createAccount(QStringLiteral("alice"), QStringLiteral("secret1")); }

    // Stores the bytes first, then inserts the row and reads it back, so the returned attachment
    // has its id and the stored column values. Empty bytes store no file and give the row an empty
    // path.
    Attachment saveRow(const QString &name, const QByteArray &bytes)
    {
        const QString path = bytes.isEmpty() ? QString() : testsupport::await(storeAttachmentBytes(bytes, name));
        return testsupport::await(db.run([name, path](sql::Connection &c) {
            const qint64 id = attachmentsTable.insert(c, AttachmentsCompanion::insert(name, path));
            return *attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id});
        }));
    }
    // Attachments are copies of a row, so a test has to read again to see what an upload wrote.
    // The row must exist, since the result is dereferenced unchecked.
    Attachment reread(qint64 id)
    {
        return testsupport::await(db.run(
            [id](sql::Connection &c) { return *attachmentsTable.selectOne(c, QStringLiteral("WHERE id = ?"), {id}); }));
    }
    UploadQueue queue() { return testsupport::await(service.loadQueue()); }
};

} // namespace

TEST(UploadRules, ExtensionsRecordingsAndQueueText)
{
    // The extension is lowered and "jpeg" becomes "jpg", so one spelling reaches the server. A
    // type outside the accepted ones gives no value.
    EXPECT_EQ(uploadableExtOf(QStringLiteral("扫描件.JPEG")), QStringLiteral("jpg"));
    EXPECT_EQ(uploadableExtOf(QStringLiteral("a.Png")), QStringLiteral("png"));
    EXPECT_EQ(uploadableExtOf(QStringLiteral("a.pdf")), QStringLiteral("pdf"));
    EXPECT_FALSE(uploadableExtOf(QStringLiteral("通知.docx")));
    EXPECT_TRUE(isRecordingName(QStringLiteral("/x/录音.M4A")));
    // A name needs something on both sides of the dot: ".m4a" has no stem and "mp3." has no
    // extension.
    EXPECT_FALSE(isRecordingName(QStringLiteral(".m4a")));
    EXPECT_FALSE(isRecordingName(QStringLiteral("mp3.")));

    // The queue is a JSON object keyed by row id. The ids stay in numeric order, 3 before 12,
    // where sorting the keys as text would give the reverse.
    EXPECT_EQ(encodeUploadQueue({{3, 1}, {12, 2}}), QStringLiteral(R"({"3":{"tries":1},"12":{"tries":2}})"));
    EXPECT_EQ(decodeUploadQueue(encodeUploadQueue({{3, 1}, {12, 2}})), (UploadQueue {{3, 1}, {12, 2}}));
    // Decoding keeps what it can read: 2.9 is cut to 2, the key "x" is skipped, a bare "4" counts
    // as the number of tries, and an object without "tries" starts at 0.
    EXPECT_EQ(decodeUploadQueue(QStringLiteral(R"({"5":{"tries":2.9},"x":{"tries":1},"6":"4","7":{}})")),
        (UploadQueue {{5, 2}, {6, 4}, {7, 0}}));
    // A quoted number is accepted as the entry itself, as with "6" above, but not inside "tries".
    EXPECT_TRUE(decodeUploadQueue(QStringLiteral(R"({"5":{"tries":"2"}})")).isEmpty());
    EXPECT_TRUE(decodeUploadQueue(QStringLiteral("[1]")).isEmpty());
    EXPECT_TRUE(decodeUploadQueue(QStringLiteral(R"({"5":{"tries":1e300}})")).isEmpty()) << "beyond 64 bits";
    EXPECT_TRUE(decodeUploadQueue(QStringLiteral("not json")).isEmpty());
}

TEST(UploadRules, RemoteImageAddress)
{
    // Only a path under /api/files/ with a plain name and a known extension becomes an address.
    // The underscore, ".jpeg" and the other folder below each break one of these conditions.
    EXPECT_EQ(attachmentRemoteImageUrl(QStringLiteral("/api/files/ab-12.jpg"), QStringLiteral("t0k")),
        QUrl(QStringLiteral("https://api.tolvane.com/api/files/ab-12.jpg?token=t0k")));
    EXPECT_FALSE(attachmentRemoteImageUrl(QStringLiteral("/api/files/a_b.jpg"), QStringLiteral("t")));
    EXPECT_FALSE(attachmentRemoteImageUrl(QStringLiteral("/api/files/ab.jpeg"), QStringLiteral("t")));
    EXPECT_FALSE(attachmentRemoteImageUrl(QStringLiteral("/other/ab.jpg"), QStringLiteral("t")));
}

TEST(UploadRules, RemoteImageAddressFollowsTheServerAndEncodesTheToken)
{
    // The address must follow the server in force at the time of the call, here the loopback one,
    // and not the default host used in the test above.
    const ScopedServerBaseUrlForTesting server(QUrl(QStringLiteral("http://127.0.0.1:8123")));
    struct Case
    {
        const char *token;
        const char *expected;
    };
    // An unescaped "&" or "#" would end the token early and a "+" may be read back as a blank, so
    // these have to travel as %26, %23 and %2B.
    const Case cases[] = {
        {"t0k", "http://127.0.0.1:8123/api/files/ab-12.jpg?token=t0k"},
        {"a+b/c&d", "http://127.0.0.1:8123/api/files/ab-12.jpg?token=a%2Bb%2Fc%26d"},
        {"x=y z#", "http://127.0.0.1:8123/api/files/ab-12.jpg?token=x%3Dy%20z%23"},
    };
    for (const Case &c : cases) {
        const auto url = attachmentRemoteImageUrl(QStringLiteral("/api/files/ab-12.jpg"), QString::fromLatin1(c.token));
        ASSERT_TRUE(url) << c.token;
        // The fully encoded form is compared because the default text form of a QUrl may show some
        // escapes decoded, which would hide a difference.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected)) << c.token;
        // The server reads the one query value back as the token itself.
        EXPECT_EQ(
            QUrlQuery(*url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QString::fromLatin1(c.token));
    }
}

TEST(UploadRules, ProgressIgnoresReportsWithoutATotal)
{
    // The transfer is first brought to 100%, so a report that wrongly counted would visibly change
    // the label.
    AttachmentUploadProgress p = AttachmentUploadProgress {}.taskQueued().sending(1, QStringLiteral("a.png"), 200);
    p = p.tick(200, 200);
    ASSERT_EQ(p.percentLabel(), QStringLiteral("100%"));
    struct Case
    {
        qint64 sent;
        qint64 total;
    };
    // The network layer's closing report, and the reports of a transfer whose size it does not know.
    for (const Case c : {Case {0, 0}, Case {0, -1}, Case {120, -1}, Case {5, 0}}) {
        const AttachmentUploadProgress after = p.tick(c.sent, c.total);
        EXPECT_EQ(after, p) << c.sent << "/" << c.total;
        EXPECT_EQ(after.summaryLabel(), QStringLiteral("a.png 100%（1/1）")) << c.sent << "/" << c.total;
    }
}

TEST(UploadRules, ProgressLabelsThroughABatchOfTwo)
{
    AttachmentUploadProgress p;
    EXPECT_EQ(p.summaryLabel(), QStringLiteral("无进行中"));
    // 50 of 200 bytes gives 25%, and the long name is cut to its first 18 characters plus an
    // ellipsis.
    p = p.taskQueued()
            .taskQueued()
            .sending(1, QStringLiteral("一份很长很长很长很长很长很长的会议纪要.pdf"), 200)
            .tick(50, 200);
    EXPECT_EQ(
        p.summaryLabel(), QStringLiteral("一份很长很长很长很长很长很长的会议纪…") + QStringLiteral(" 25%（1/2）"));
    // One of two tasks is done and none is sending, so the label falls back to the queue count.
    p = p.finishOne();
    EXPECT_EQ(p.summaryLabel(), QStringLiteral("排队中 1/2"));
    // With a total of 0 there is no percentage to work out, so the label shows a plain uploading
    // text.
    p = p.sending(2, QStringLiteral("b.png"), 0);
    EXPECT_EQ(p.summaryLabel(), QStringLiteral("b.png 上传中（2/2）"));
    // Finishing the last task resets everything to the initial value, so the next batch counts
    // from one again.
    p = p.finishOne();
    EXPECT_EQ(p, AttachmentUploadProgress {});
    // 1 of 200 is half a percent and shows as 1%. A zero total gives no label instead of a
    // division by zero, and position 5 in a batch of 2 is held at 2.
    EXPECT_EQ(uploadPercentLabelOf(1, 200), QStringLiteral("1%"));
    EXPECT_EQ(uploadPercentLabelOf(1, 0), std::nullopt);
    EXPECT_EQ(uploadBatchLabelOf(5, 2), QStringLiteral("2/2"));
}

TEST_F(UploadTest, AnUploadWritesTheServersPathIntoTheRowAndSendsTheRawBytes)
{
    signIn();
    const QByteArray png = pngBytes(40, 30, false);
    const Attachment row = saveRow(QStringLiteral("照片.PNG"), png);
    testsupport::await(service.onAttachmentSaved(row));

    const Attachment after = reread(row.id);
    ASSERT_TRUE(after.remoteUrl.has_value());
    EXPECT_TRUE(after.remoteUrl->startsWith(QStringLiteral("/api/files/")));
    // The expected time is cut to whole seconds. The clock starts at exactly 09:00:00, so here
    // nothing is actually taken off.
    EXPECT_EQ(after.updatedAt, clock.now().addMSecs(-clock.now().time().msec()));
    const auto request = server.lastRequest(QStringLiteral("/api/upload"));
    ASSERT_TRUE(request);
    // The extension goes in the query and the body is the file itself, byte for byte, with no form
    // wrapping around it.
    EXPECT_EQ(request->queryValue(QStringLiteral("ext")), QStringLiteral("png"));
    EXPECT_EQ(request->header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(request->body, png);
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_EQ(summaries.last(), QStringLiteral("无进行中"));

    // Already uploaded: nothing more is sent.
    server.clearRequests();
    // The reread row is passed because it carries the remote path; the earlier copy still has none
    // and would look like a new upload.
    testsupport::await(service.onAttachmentSaved(after));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/upload")), 0);
}

// Without a token the document is queued with one try already counted, and nothing reaches the
// server. The recording leaves no queue entry at all.
TEST_F(UploadTest, SignedOutRowsWaitRecordingsNeverDo)
{
    const Attachment doc = saveRow(QStringLiteral("通知.docx"), "text");
    const Attachment rec = saveRow(QStringLiteral("录音.m4a"), "sound");
    testsupport::await(service.onAttachmentSaved(doc));
    testsupport::await(service.onAttachmentSaved(rec));
    EXPECT_EQ(queue(), (UploadQueue {{doc.id, 1}}));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/upload")), 0);
}

TEST_F(UploadTest, RefusalsDropTheRowServerErrorsCountTries)
{
    signIn();
    const Attachment refused = saveRow(QStringLiteral("a.pdf"), "%PDF-1.4 a");
    // A 413 says the server will not take this file, so repeating it is pointless and the row is
    // not queued.
    server.failWith(QStringLiteral("/api/upload"), 413, std::nullopt, 1);
    testsupport::await(service.onAttachmentSaved(refused));
    EXPECT_TRUE(queue().isEmpty());

    const Attachment flaky = saveRow(QStringLiteral("b.pdf"), "%PDF-1.4 b");
    // A 503 may pass, so the row is queued with one try. Two failing retries bring it to 3, and
    // from there retryPending() sends nothing more.
    server.failWith(QStringLiteral("/api/upload"), 503);
    testsupport::await(service.onAttachmentSaved(flaky));
    EXPECT_EQ(queue().value(flaky.id), 1);
    testsupport::await(service.retryPending());
    testsupport::await(service.retryPending());
    EXPECT_EQ(queue().value(flaky.id), 3);
    server.clearRequests();
    testsupport::await(service.retryPending());
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/upload")), 0) << "three failed tries: no more sends";

    // A 401 leaves the queue as it was.
    const Attachment expired = saveRow(QStringLiteral("c.pdf"), "%PDF-1.4 c");
    // The 503 fault has to go first, otherwise it could answer before the token check does.
    server.clearFaults();
    server.rejectAllTokens(true);
    testsupport::await(service.onAttachmentSaved(expired));
    EXPECT_FALSE(queue().contains(expired.id));
}

TEST_F(UploadTest, TooLargeFilesStayOnTheDeviceAndLargePhotosAreReencoded)
{
    signIn();
    QStringList tooLarge;
    service.onTooLarge = [&](const QString &name) { tooLarge << name; };
    // 25 MiB of one letter is over the limit, and a PDF cannot be shrunk like a photo, so the
    // callback gets the name and no request is made.
    const Attachment pdf = saveRow(QStringLiteral("大文件.pdf"), QByteArray(25 * 1024 * 1024, 'p'));
    testsupport::await(service.onAttachmentSaved(pdf));
    EXPECT_EQ(tooLarge, QStringList {QStringLiteral("大文件.pdf")});
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/upload")), 0);

    const QByteArray bigPng = pngBytes(3000, 2400, true);
    // Guards the test's premise: a picture below the limit would go out unchanged and the
    // re-encoding would not run.
    ASSERT_GT(bigPng.size(), kUploadLimitBytes);
    const Attachment photo = saveRow(QStringLiteral("现场.png"), bigPng);
    // The longer limit leaves room for decoding, scaling and encoding 7.2 million noisy pixels.
    testsupport::await(service.onAttachmentSaved(photo), 60000);
    const auto request = server.lastRequest(QStringLiteral("/api/upload"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryValue(QStringLiteral("ext")), QStringLiteral("jpg"));
    QImage sent;
    ASSERT_TRUE(sent.loadFromData(request->body, "JPG"));
    // The long side is brought to 1600, and the short side follows in proportion: 2400 * 1600 /
    // 3000 = 1280.
    EXPECT_EQ(sent.size(), QSize(1600, 1280));
    EXPECT_TRUE(reread(photo.id).remoteUrl.has_value());
}

TEST_F(UploadTest, ASignInRetriesTheQueueSixSecondsLater)
{
    const Attachment row = saveRow(QStringLiteral("d.pdf"), "%PDF-1.4 d");
    testsupport::await(service.onAttachmentSaved(row));
    ASSERT_EQ(queue().value(row.id), 1);
    signIn();
    // The new token alone starts nothing here; this call is what tells the service to set the
    // retry timer.
    service.tokenChanged(token);
    clock.advance(5999);
    // Lets a request that was started too early reach the server, so that the count of 0 below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/upload")), 0);
    clock.advance(1);
    // The last millisecond completes 6000. The upload itself then runs over the real loopback
    // connection, so its end is awaited through the row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reread(row.id).remoteUrl.has_value(); }));
    EXPECT_TRUE(queue().isEmpty());
}
