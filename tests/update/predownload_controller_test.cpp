/*
 * Follows a background package download from maybeStart to its end as ready, idle or failed. The
 * tests publish a package, start the controller and read the outcome from the current state, or
 * from a recorded list of states where the sequence matters. To catch the opening downloading
 * state, recording must begin before the start. The last test needs no download and checks only
 * how a state computes and words its progress.
 */
#include "update_fixture.h"

#include "support/await_task.h"

#include <QDir>
#include <QTimer>

namespace {

class PredownloadControllerTest : public UpdateStateTest
{
protected:
    // Collects the states published from now on. The current one is not delivered on subscribing,
    // and the test for an already downloaded package relies on that when it expects an empty list.
    void record()
    {
        _sub = scope->listen(predownloadProvider, [this](const PredownloadState &s) { _seen.append(s); });
    }
    const QList<PredownloadState> &seen() const { return _seen; }
    QString dir() const { return updatePackageDirectory(); }

private:
    async::Subscription _sub;
    QList<PredownloadState> _seen;
};

TEST_F(PredownloadControllerTest, DownloadsVerifiesAndEndsReady)
{
    const QByteArray bytes(200000, 'r');
    const UpdateManifest m = publishPackage(bytes);
    record();
    testsupport::await(pre().maybeStart(m));

    ASSERT_GE(seen().size(), 2);
    EXPECT_EQ(seen().first().phase, PredownloadPhase::downloading);
    EXPECT_EQ(seen().first().receivedBytes, 0);
    EXPECT_EQ(seen().first().manifest, m);
    // A ready state keeps the manifest and gains the file path, while the byte count goes back to
    // zero and the total is cleared.
    const PredownloadState end = preState();
    EXPECT_EQ(end.phase, PredownloadPhase::ready);
    EXPECT_EQ(end.manifest, m);
    EXPECT_EQ(end.filePath, dir() + QStringLiteral("/tolvane-mac-v2.2.48-b108.zip"));
    EXPECT_EQ(end.receivedBytes, 0);
    EXPECT_FALSE(end.totalBytes);
    EXPECT_FALSE(end.error);
    EXPECT_FALSE(pre().isRunning());
}

TEST_F(PredownloadControllerTest, APackageReadyForTheSameBuildIsNotFetchedAgain)
{
    const UpdateManifest m = publishPackage(QByteArray(1000, 'a'));
    testsupport::await(pre().maybeStart(m));
    const PredownloadState ready = preState();
    ASSERT_EQ(ready.phase, PredownloadPhase::ready);
    // Recording starts after the first run, so a single state published by the second start would
    // show up.
    record();
    testsupport::await(pre().maybeStart(m));
    EXPECT_TRUE(seen().isEmpty());
    EXPECT_EQ(preState(), ready);
    EXPECT_EQ(packageRequests(), 1);
}

TEST_F(PredownloadControllerTest, ANewerBuildReplacesTheOlderPackage)
{
    const UpdateManifest older = publishPackage(QByteArray(1000, 'o'), 108, QStringLiteral("2.2.48"));
    testsupport::await(pre().maybeStart(older));
    // Copied now, because the second run replaces the state that holds it.
    const QString olderPath = *preState().filePath;
    const UpdateManifest newer = publishPackage(QByteArray(1000, 'n'), 109, QStringLiteral("2.2.49"));
    testsupport::await(pre().maybeStart(newer));
    EXPECT_EQ(preState().phase, PredownloadPhase::ready);
    EXPECT_EQ(preState().filePath, dir() + QStringLiteral("/tolvane-mac-v2.2.49-b109.zip"));
    // Only the newest package is kept, so old ones do not pile up in the folder.
    EXPECT_FALSE(QFile::exists(olderPath));
}

TEST_F(PredownloadControllerTest, PublishesOneStatePerWholePercent)
{
    testsupport::ServedFile paced;
    // 10000000 bytes in 64 KiB chunks make 153 chunks of about 0.66 percent each. Some
    // neighbouring chunks therefore fall into the same whole percent, and the second of them must
    // not publish a state.
    paced.chunkBytes = 64 * 1024;
    paced.chunkDelayMs = 1;
    const UpdateManifest m = publishPackage(QByteArray(10000000, 'p'), 108, QStringLiteral("2.2.48"), paced);
    record();
    testsupport::await(pre().maybeStart(m), 30000);

    QList<qint64> percents;
    for (const PredownloadState &s : seen()) {
        // The opening state has no bytes yet and is not a progress report.
        if (s.phase != PredownloadPhase::downloading || s.receivedBytes == 0)
            continue;
        ASSERT_EQ(s.totalBytes, 10000000);
        percents.append(s.receivedBytes * 100 / *s.totalBytes);
        EXPECT_TRUE(s.progress());
    }
    ASSERT_GE(percents.size(), 10) << "a paced transfer of 10 MB moves through many percents";
    // Whole percents from 0 to 100 allow 101 different values. The lower bound above is loose
    // because several chunks may be read at once.
    EXPECT_LE(percents.size(), 101);
    for (int i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i], percents[i - 1]) << "never two states for one percent";
    EXPECT_EQ(preState().phase, PredownloadPhase::ready);
}

TEST_F(PredownloadControllerTest, WithoutAnAnnouncedSizeNoProgressIsPublished)
{
    testsupport::ServedFile unannounced;
    unannounced.announceLength = false;
    unannounced.chunkBytes = 64 * 1024;
    unannounced.chunkDelayMs = 1;
    const UpdateManifest m = publishPackage(QByteArray(1000000, 'u'), 108, QStringLiteral("2.2.48"), unannounced);
    record();
    testsupport::await(pre().maybeStart(m), 30000);
    // Just the opening state and the final one: without a total there is no percent that could
    // change.
    ASSERT_EQ(seen().size(), 2);
    EXPECT_EQ(seen()[0].phase, PredownloadPhase::downloading);
    EXPECT_EQ(seen()[0].receivedBytes, 0);
    EXPECT_FALSE(seen()[0].progress());
    EXPECT_EQ(seen()[1].phase, PredownloadPhase::ready);
}

TEST_F(PredownloadControllerTest, CancelStopsTheDownloadAndKeepsTheManifest)
{
    testsupport::ServedFile slow;
    // 4 MiB in 16 KiB chunks are 256 chunks, and at 20 ms each the transfer lasts about five
    // seconds, long enough to be cancelled midway.
    slow.chunkBytes = 16 * 1024;
    slow.chunkDelayMs = 20;
    const UpdateManifest m = publishPackage(QByteArray(4 << 20, 'c'), 108, QStringLiteral("2.2.48"), slow);
    const UpdateManifest other = publishPackage(QByteArray(10, 'x'), 109, QStringLiteral("2.2.49"));

    pre().cancel();
    EXPECT_EQ(preState(), PredownloadState()) << "cancel with nothing running does nothing";

    bool cancelled = false;
    auto sub = scope->listen(predownloadProvider, [&](const PredownloadState &s) {
        if (s.receivedBytes > 0 && !cancelled) {
            cancelled = true;
            // Cancelling is put off to the event loop so that it does not run inside the
            // notification that triggered it. The flag makes sure it is scheduled only once.
            QTimer::singleShot(0, [this] { pre().cancel(); });
        }
    });
    // The task is kept and not awaited yet, so that the second start happens while this one is
    // still under way.
    auto running = pre().maybeStart(m);
    testsupport::await(pre().maybeStart(other));
    EXPECT_EQ(preState().manifest, m) << "a second start while one runs is ignored, even for another build";
    testsupport::await(std::move(running), 20000);

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(preState().phase, PredownloadPhase::idle);
    EXPECT_EQ(preState().manifest, m);
    EXPECT_FALSE(preState().error);
    EXPECT_FALSE(preState().filePath);
    // The partly written file must be gone too, not just the finished package.
    EXPECT_TRUE(QDir(dir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(server.requestCount(QStringLiteral("/downloads/tolvane-2.2.49")), 0);
}

TEST_F(PredownloadControllerTest, AFailureCarriesItsReason)
{
    UpdateManifest m = publishPackage(QByteArray(1000, 'f'));
    // Changed only in the local copy, after publishing. The download itself succeeds, but a
    // SHA-256 digest has 64 hex digits, so four zeros can never match.
    m.macSha256 = QStringLiteral("0000");
    testsupport::await(pre().maybeStart(m));
    EXPECT_EQ(preState().phase, PredownloadPhase::failed);
    EXPECT_EQ(preState().error, QStringLiteral("安装包完整性校验未通过"));
    EXPECT_EQ(preState().manifest, m);
}

TEST(PredownloadState, ProgressAndItsText)
{
    PredownloadState s;
    EXPECT_FALSE(s.progress());
    EXPECT_EQ(predownloadProgressText(s), QStringLiteral("准备中…"));
    // 13212058 of 31457280 bytes is 0.42, and with 1048576 bytes to the megabyte the text reads
    // 12.6 of 30.0.
    s = s.copyWith(13212058, 31457280);
    EXPECT_NEAR(*s.progress(), 0.42, 0.001);
    EXPECT_EQ(predownloadProgressText(s), QStringLiteral("42%  12.6 MB / 30.0 MB"));
    s = s.copyWith(0);
    EXPECT_EQ(s.totalBytes, 31457280) << "an omitted total stays";
    // A total of zero counts as unknown, so the text falls back to the preparing message and
    // nothing is divided by zero.
    s.totalBytes = 0;
    EXPECT_EQ(predownloadProgressText(s), QStringLiteral("准备中…"));
    // More bytes than the total, 50 of 10, would give 5.0 without the limit.
    s = s.copyWith(50, 10);
    EXPECT_EQ(*s.progress(), 1.0) << "clamped";
}

} // namespace
