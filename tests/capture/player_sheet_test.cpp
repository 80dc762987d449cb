// The recording player against the host's own audio bridge on the test's messenger, over a sound
// card that plays by the test's clock: time texts, jumps and their limits, the slider, the end of
// playback and playing again after it, and a host that cannot play.
#include "capture_fixture.h"

using namespace capturetest;

namespace {

// Drives one player sheet at a time. open() shows it, play() moves the clock and the event queue
// together, and the other helpers read the page as a user would see it.
struct PlayerSheetTest : CaptureFixture
{
    // Looked up again on each call, so a sheet that was closed reads as nullptr once it is
    // destroyed. Before start() there is no nav and the answer is nullptr too.
    RecordingPlayerSheet *sheet() const { return nav ? nav->findChild<RecordingPlayerSheet *>() : nullptr; }

    // A silent WAV of that many milliseconds (one frame per millisecond).
    QString wav(qint64 ms, const QString &name = QStringLiteral("memo.wav"))
    {
        const QString path = testsupport::testDir() + QStringLiteral("/") + name;
        return writeSilentWav(path, int(ms), 1000);
    }
    // Only the first call starts the window. Once root exists, withAudio and size have no effect,
    // so a test that called start() itself must also serve the audio itself.
    RecordingPlayerSheet *open(const QString &path, bool withAudio = true, QSize size = QSize(1440, 900))
    {
        if (!root) {
            // The bridge has to answer before the sheet is shown, because the sheet asks to play
            // without a click.
            if (withAudio)
                serveAudio();
            start(size);
        }
        // Spawned, not awaited, so the test can go on and work the sheet while it is open.
        async::spawn(showRecordingPlayerSheet(page, QStringLiteral("录音_1007_100000.m4a"), path),
            QStringLiteral("[test]"));
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() != nullptr; }));
        settle();
        return sheet();
    }
    void play(qint64 ms)
    {
        // Steps of at most 200 ms, with the queue run after each, so position reports arrive as
        // they would in real time. 500 ms goes as 200, 200 and 100.
        for (qint64 done = 0; done < ms; done += 200) {
            clock.advance(std::min<qint64>(200, ms - done));
            settle(3);
        }
    }
    // The label names what a click would do, so 暂停 means that the sheet takes itself to be
    // playing.
    bool showsPause() const { return find(QStringLiteral("m23-toggle"))->accessibleName() == QStringLiteral("暂停"); }
};

TEST(PlayerTexts, TimesAndSliderTargets)
{
    // Fractions of a second are cut off (75400 ms is 75 s, 01:15), minutes run on past an hour
    // (6000 s is 100:00), and a negative time reads as zero.
    const struct
    {
        qint64 ms;
        const char *text;
    } times[] = {{0, "00:00"}, {999, "00:00"}, {75400, "01:15"}, {3599999, "59:59"}, {6000000, "100:00"}, {-5, "00:00"}};
    for (const auto &t : times)
        EXPECT_EQ(playerTimeText(t.ms), QString::fromLatin1(t.text)) << t.ms;
    // Halves round up: 0.5 of 3 is 1.5 and gives 2, 0.5 of 5 is 2.5 and gives 3, which rounding to
    // even would make 2. A duration of 0 leaves no target but 0.
    const struct
    {
        double fraction;
        qint64 duration;
        qint64 target;
    } seeks[] = {{0.5, 3, 2}, {0.5, 5, 3}, {0.25, 10, 3}, {0, 75400, 0}, {1, 75400, 75400}, {0.3, 0, 0}};
    for (const auto &s : seeks)
        EXPECT_EQ(sliderSeekTarget(s.fraction, s.duration), s.target) << s.fraction << " of " << s.duration;
}

TEST_F(PlayerSheetTest, PlaysAtOnceAndJumpsStayWithinTheFile)
{
    RecordingPlayerSheet *s = open(wav(75400));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    EXPECT_EQ(textOf(QStringLiteral("m23-total")), QStringLiteral("01:15"));
    EXPECT_EQ(textOf(QStringLiteral("m23-pos")), QStringLiteral("00:00"));
    EXPECT_TRUE(showsPause());
    EXPECT_EQ(sound->opened, 1);

    play(10000);
    EXPECT_EQ(textOf(QStringLiteral("m23-pos")), QStringLiteral("00:10"));
    // 10 s minus 30 s would be -20 s, and the jump stops at 0.
    click(QStringLiteral("m23-back30"));
    // The clock stands still between clicks, so positions can be compared exactly although the
    // file is playing. Waiting here gives the next jump a settled position to start from.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 0; }));
    click(QStringLiteral("m23-fwd30"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 30000; }));
    click(QStringLiteral("m23-fwd15"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 45000; }));
    click(QStringLiteral("m23-back15"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 30000; }));
    // 10 s before the end "+30s" lands exactly on the end.
    click(QStringLiteral("m23-fwd30"));
    // Two clicks without a wait between them: 30 s + 30 s + 15 s must make 75 s, so the second
    // jump has to build on the first.
    click(QStringLiteral("m23-fwd15"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 75000; }));
    click(QStringLiteral("m23-back15"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 60000; }));
    // 60 s + 30 s is 90 s, beyond the file, so the jump is cut to the duration of 75400 ms.
    click(QStringLiteral("m23-fwd30"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 75400; }));
    EXPECT_EQ(textOf(QStringLiteral("m23-pos")), QStringLiteral("01:15"));
    EXPECT_DOUBLE_EQ(find<PlaybackSlider>(QStringLiteral("m23-slider"))->value(), 1.0);
}

TEST_F(PlayerSheetTest, PauseAndResumeChangeTheButtonWhenTheHostAnswered)
{
    RecordingPlayerSheet *s = open(wav(20000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    play(2000);
    click(QStringLiteral("m23-toggle"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->playing(); }));
    EXPECT_FALSE(showsPause());
    const qint64 paused = s->positionMs();
    // Three seconds of the clock pass with nothing playing. A sheet that counted time by itself
    // would drift here.
    play(3000);
    EXPECT_EQ(s->positionMs(), paused) << "paused, the position stands";
    click(QStringLiteral("m23-toggle"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    play(1000);
    EXPECT_GT(s->positionMs(), paused);

    // The slider seeks to its fraction of the duration.
    auto *slider = find<PlaybackSlider>(QStringLiteral("m23-slider"));
    // The middle of the slider is half of 20 s, so about 10000 ms. The 400 ms allowed are 2 % of
    // the file, room for whole pixels.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(s->positionMs() - 10000) < 400; }))
        << s->positionMs();
    EXPECT_NEAR(slider->value(), 0.5, 0.03);
}

TEST_F(PlayerSheetTest, TheEndShowsPlayAtZeroAndPlayStartsTheFileAgain)
{
    RecordingPlayerSheet *s = open(wav(3000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    // 400 ms more than the file holds, so the clock surely passes its end.
    play(3400);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->playing(); }));
    EXPECT_EQ(textOf(QStringLiteral("m23-pos")), QStringLiteral("00:00"));
    EXPECT_FALSE(showsPause());
    EXPECT_FALSE(audio->isPlaying()) << "the host let go of the file";

    // After the end a jump moves the shown position only; play opens the file again there.
    click(QStringLiteral("m23-fwd15"));
    // 0 + 15 s is cut to 3000 ms: the sheet still knows the duration after the host has let go of
    // the file.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 3000; }));
    click(QStringLiteral("m23-back15"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->positionMs() == 0; }));
    click(QStringLiteral("m23-toggle"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    // The sound card was opened a second time, so this is a new playback and not the old one
    // resumed.
    EXPECT_EQ(sound->opened, 2);
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_TRUE(showsPause());
    play(1000);
    EXPECT_EQ(textOf(QStringLiteral("m23-pos")), QStringLiteral("00:01")) << "positions arrive again";
}

TEST_F(PlayerSheetTest, ClosingStopsThePlayback)
{
    RecordingPlayerSheet *s = open(wav(20000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
    ASSERT_TRUE(audio->isPlaying());
    shot(QStringLiteral("player_1440x900_light"));
    // Closed without pressing pause first; leaving the sheet must be enough to stop the host.
    nav->pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !audio->isPlaying(); }));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(PlayerSheetTest, HostsThatCannotPlay)
{
    // No audio channel at all.
    RecordingPlayerSheet *s = open(wav(1000), false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->supported(); }));
    EXPECT_TRUE(find(QStringLiteral("m23-unsupported"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("m23-toggle"))->isVisible());
    nav->pop();
    // The old sheet must be gone first, or the next open() would find it and return it in place of
    // the new one.
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));

    // The host's AUDIO_ERROR for a file it cannot open.
    serveAudio();
    // The window is already running, so open() does not serve the audio; the line above did.
    s = open(testsupport::testDir() + QStringLiteral("/missing.m4a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->errorText().isEmpty(); }));
    // A file that fails is kept apart from a host without audio: the sheet shows the host's
    // message, not the unsupported notice.
    EXPECT_TRUE(s->supported());
    EXPECT_EQ(s->errorText(),
        QStringLiteral("播放失败：The file “missing.m4a” couldn’t be opened because there is no such file."));
    EXPECT_TRUE(find(QStringLiteral("m23-error"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("m23-toggle"))->isVisible());
}

TEST_F(PlayerSheetTest, Screens)
{
    // Served here because the window is started by hand, which makes open() skip both steps.
    serveAudio();
    start(QSize(390, 844));
    const QString path = wav(75400);
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(390, 844), QSize(1440, 900)}) {
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
                dark ? AppThemeMode::dark : AppThemeMode::light);
            root->resize(size);
            settle();
            RecordingPlayerSheet *s = open(path);
            ASSERT_TRUE(testsupport::waitUntil([&] { return s->playing(); }));
            play(23000);
            shot(QStringLiteral("player_%1x%2_%3")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
            nav->pop();
            // Each round needs its own sheet, so the last one must be destroyed before sheet() is
            // asked again.
            ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() == nullptr; }));
        }
    }
}

} // namespace
