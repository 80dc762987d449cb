// The voice memo sheet against a recorder served on the test's messenger: the start replies, the
// tick on the clock, the stop replies and the attachment rows they leave, and every way to leave.
#include "capture_fixture.h"

using namespace capturetest;

namespace {

// Runs the memo sheet against the fixture's recorder. open() shows the sheet and catches its
// result, startTake() and tick() make a recording of a known length, and waitResult() tells that
// the sheet has closed.
struct RecordSheetTest : CaptureFixture
{
    // Empty while the sheet is open, then true if a memo was stored and false for other ways of
    // closing. It is shared with the coroutine that waits for the sheet, so it stays valid however
    // long that runs.
    std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();

    RecordSheet *sheet() const { return nav ? nav->findChild<RecordSheet *>() : nullptr; }

    // The recorder is installed and the window started on the first call only; later calls reuse
    // both, and their size is ignored.
    RecordSheet *open(std::optional<qint64> moduleItemId = std::nullopt, QSize size = QSize(1440, 900))
    {
        if (!root) {
            recorder.install(&messenger);
            start(size);
        }
        // Forgets the previous sheet's result, or waitResult() would return at once.
        result->reset();
        // Captures nothing on purpose: the coroutine outlives this function, and the lambda object
        // with it would be gone. Parameters are copied into the coroutine's own frame.
        auto run = [](QWidget *context, std::optional<qint64> id,
                       std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            auto showing = showRecordSheet(context, id);
            *out = co_await showing;
        };
        async::spawn(run(page, moduleItemId, result), QStringLiteral("[test]"));
        EXPECT_TRUE(testsupport::waitUntil([this] { return sheet() != nullptr; }));
        settle();
        return sheet();
    }
    // A file the recorder would have written: in the recordings folder, where the store may delete
    // it after the move, or outside the application's folders, where nothing is deleted.
    QString recordedFile(const QString &name = QStringLiteral("take.m4a"), bool owned = false)
    {
        if (!owned)
            return writeFile(QStringLiteral("recorder/") + name, "m4a-bytes");
        // The folder may not exist yet, as nothing has been stored before the first take. The
        // "pending-" prefix keeps the file apart from stored ones, whose names start with "r".
        QDir().mkpath(ownedfs::recordingsDir());
        const QString path = ownedfs::recordingsDir() + QStringLiteral("/pending-") + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("m4a-bytes");
        return path;
    }
    void startTake()
    {
        click(QStringLiteral("record-start"));
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(testsupport::waitUntil([this] { return sheet()->phase() == RecordPhase::recording; }));
    }
    void tick(int seconds)
    {
        // One second at a time with the queue run in between, so each tick is handled before the
        // next one is due.
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1000);
            settle(2);
        }
    }
    bool waitResult() { return testsupport::waitUntil([this] { return result->has_value(); }); }
};

TEST_F(RecordSheetTest, TitlesAndSubtitlesSayWhereTheMemoGoes)
{
    open();
    EXPECT_EQ(textOf(QStringLiteral("record-sheet")), QStringLiteral("录音"));
    EXPECT_EQ(textOf(QStringLiteral("record-subtitle")), QStringLiteral("仅保存在本机资料库 · 不上传"));
    EXPECT_EQ(find(QStringLiteral("record-cancel"))->accessibleName(), QStringLiteral("取消"));
    click(QStringLiteral("record-cancel"));
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(*result, std::optional<bool>(false));
    // With no take started the sheet closes without calling the recorder at all.
    EXPECT_EQ(recorder.count("cancel"), 0) << "nothing was recording";

    // With a module item id the sheet names the meeting as the memo's place. The id need not exist
    // in the database for the texts.
    open(7);
    EXPECT_EQ(textOf(QStringLiteral("record-sheet")), QStringLiteral("录会议"));
    EXPECT_EQ(textOf(QStringLiteral("record-subtitle")), QStringLiteral("仅保存在本机 · 录完挂到本条会议 · 不上传"));
}

TEST_F(RecordSheetTest, EachStartReply)
{
    // Only "started" begins a take. "permission" has its own toast, while an unknown word and an
    // empty reply share the one for a device that cannot record.
    const struct
    {
        const char *what;
        QVariant reply;
        std::optional<QString> toast;
        RecordPhase phase;
    } cases[] = {
        {"started", QStringLiteral("started"), std::nullopt, RecordPhase::recording},
        {"permission", QStringLiteral("permission"), QStringLiteral("未获麦克风权限，请在系统设置中允许"),
            RecordPhase::idle},
        {"another answer", QStringLiteral("busy"), QStringLiteral("当前设备不支持录音"), RecordPhase::idle},
        {"no answer", QVariant(), QStringLiteral("当前设备不支持录音"), RecordPhase::idle},
    };
    for (const auto &c : cases) {
        open();
        // Cleared for each case, as the check below compares the whole list of toasts.
        toasts.clear();
        recorder.startReply = c.reply;
        click(QStringLiteral("record-start"));
        // A fixed number of rounds and not a wait for a phase, because three of the cases expect
        // the sheet to stay idle and there would be no change to wait for.
        settle(10);
        EXPECT_EQ(sheet()->phase(), c.phase) << c.what;
        if (c.toast) {
            ASSERT_EQ(toasts.messages(), QStringList({*c.toast})) << c.what;
        } else {
            EXPECT_TRUE(toasts.shown().isEmpty()) << c.what;
        }
        // The "started" case is closed in the middle of its take and must report false like the
        // idle ones.
        nav->pop();
        ASSERT_TRUE(waitResult());
        EXPECT_EQ(*result, std::optional<bool>(false));
    }
}

TEST_F(RecordSheetTest, AHostWithoutTheRecorderCannotRecord)
{
    // Started by hand, since open() would install the recorder that this test needs to be absent.
    start();
    async::spawn(showRecordSheet(page), QStringLiteral("[test]"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return sheet() != nullptr; }));
    click(QStringLiteral("record-start"));
    ASSERT_TRUE(waitToast(QStringLiteral("当前设备不支持录音")));
    EXPECT_EQ(sheet()->phase(), RecordPhase::idle);
}

TEST_F(RecordSheetTest, TheTimerCountsTicksOfTheClock)
{
    open();
    startTake();
    EXPECT_EQ(textOf(QStringLiteral("record-timer")), QStringLiteral("0″"));
    // Once a take runs, the button warns that cancelling throws it away.
    EXPECT_EQ(find(QStringLiteral("record-cancel"))->accessibleName(), QStringLiteral("取消并丢弃"));
    tick(3);
    EXPECT_EQ(sheet()->elapsedSeconds(), 3);
    EXPECT_EQ(textOf(QStringLiteral("record-timer")), QStringLiteral("3″"));
    // 3 + 62 = 65 ticks, shown as one minute and five seconds, the seconds padded to two digits.
    tick(62);
    EXPECT_EQ(textOf(QStringLiteral("record-timer")), QStringLiteral("1′05″"));
    shot(QStringLiteral("record_running_1440x900_light"));
}

TEST_F(RecordSheetTest, StopRepliesAndTheRowsTheyLeave)
{
    // The longer of the two counts is shown: 3 counted against 9 reported gives 9, and 8 against 2
    // gives 8. A reply without a file stores nothing, whatever the sheet counted.
    const struct
    {
        const char *what;
        std::optional<qint64> moduleItemId;
        int counted; // seconds the sheet counted
        std::optional<qint64> recorderSeconds; // none: the recorder hands back no file
        QString toast;
    } cases[] = {
        {"no file", std::nullopt, 2, std::nullopt, QStringLiteral("录制太短，未保存")},
        {"5 s free", std::nullopt, 5, 5, QStringLiteral("已存入资料库（仅本机 · 5″）")},
        {"75 s for a meeting", 42, 75, 75, QStringLiteral("录音已挂到本条会议（仅本机 · 1′15″）")},
        {"recorder counted more", std::nullopt, 3, 9, QStringLiteral("已存入资料库（仅本机 · 9″）")},
        {"recorder counted fewer", 42, 8, 2, QStringLiteral("录音已挂到本条会议（仅本机 · 8″）")},
    };
    // The attachments expected so far. They pile up over the cases, as all use one database.
    int rows = 0;
    for (const auto &c : cases) {
        open(c.moduleItemId);
        toasts.clear();
        // Placed in the recordings folder, where the store may delete the source, so that its
        // removal can be checked below. "5 s free" becomes pending-5_s_free.m4a.
        const QString take = recordedFile(QString::fromLatin1(c.what).replace(' ', '_') + QStringLiteral(".m4a"), true);
        recorder.stopReply = c.recorderSeconds
            ? QVariant(QVariantMap {{QStringLiteral("path"), take}, {QStringLiteral("seconds"), *c.recorderSeconds}})
            : QVariant();
        startTake();
        tick(c.counted);
        click(QStringLiteral("record-stop"));
        ASSERT_TRUE(waitToast(c.toast)) << c.what << ": " << toasts.messages().join('|').toStdString();
        const QList<Attachment> stored = attachments();
        if (!c.recorderSeconds) {
            EXPECT_EQ(stored.size(), rows) << c.what;
            ASSERT_NE(sheet(), nullptr) << "the sheet stays for a new take";
            EXPECT_EQ(sheet()->phase(), RecordPhase::idle);
            EXPECT_EQ(sheet()->elapsedSeconds(), 0);
            EXPECT_EQ(toastOf(c.toast)->icon, QStringLiteral("info_outline"));
            nav->pop();
            ASSERT_TRUE(waitResult());
            EXPECT_EQ(*result, std::optional<bool>(false));
            // Nothing was stored, so the checks of the row do not apply and the count of rows
            // stays.
            continue;
        }
        ASSERT_TRUE(waitResult()) << c.what;
        EXPECT_EQ(*result, std::optional<bool>(true)) << c.what;
        EXPECT_EQ(sheet(), nullptr);
        ASSERT_EQ(stored.size(), ++rows) << c.what;
        const Attachment &a = stored.last();
        // The name carries the time of the stop. The clock has not moved since the last tick, so
        // now() still gives the second at which the memo was named.
        EXPECT_EQ(a.name, QStringLiteral("录音_1007_") + clock.now().toString(QStringLiteral("HHmmss")) + QStringLiteral(".m4a"))
            << c.what;
        EXPECT_EQ(a.taskId, std::nullopt);
        EXPECT_EQ(a.folderId, std::nullopt);
        // The only link a memo carries: the meeting's id, or none for a free memo, which then
        // belongs to no task and no folder either.
        EXPECT_EQ(a.moduleItemId, c.moduleItemId) << c.what;
        EXPECT_FALSE(a.isImage);
        EXPECT_EQ(a.remoteUrl, std::nullopt) << "recordings stay on the device";
        EXPECT_EQ(QFileInfo(a.path).absolutePath(), QDir(ownedfs::recordingsDir()).absolutePath());
        EXPECT_TRUE(QFileInfo(a.path).fileName().startsWith(QLatin1Char('r')));
        EXPECT_TRUE(QFile::exists(a.path));
        EXPECT_FALSE(QFile::exists(take)) << "the recorder's file was moved";
        EXPECT_EQ(toastOf(c.toast)->icon, QStringLiteral("check_circle"));
    }
}

TEST_F(RecordSheetTest, DismissingWhileRecordingCancelsTheRecorder)
{
    open();
    startTake();
    tick(4);
    nav->pop();
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(*result, std::optional<bool>(false));
    // The sheet's result can arrive before the recorder hears of the cancel, so the call is waited
    // for and not just counted.
    ASSERT_TRUE(testsupport::waitUntil([this] { return recorder.count("cancel") == 1; }));
    EXPECT_EQ(recorder.count("stop"), 0);
    EXPECT_TRUE(attachments().isEmpty());

    // The explicit cancel awaits the recorder's cancel and closes once.
    open();
    startTake();
    click(QStringLiteral("record-cancel"));
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(*result, std::optional<bool>(false));
    // Gives a second cancel the time to arrive, so that the count can show it: one from the part
    // above and one from here make 2.
    settle();
    EXPECT_EQ(recorder.count("cancel"), 2);
}

TEST_F(RecordSheetTest, AfterStopTheMemoIsStoredEvenWhenTheSheetIsGone)
{
    open();
    const QString take = recordedFile();
    recorder.stopReply = QVariantMap {{QStringLiteral("path"), take}, {QStringLiteral("seconds"), qint64(6)}};
    // The recorder keeps its reply to stop until releaseStop(), which holds the sheet in the
    // saving phase for as long as the test needs.
    recorder.holdStop = true;
    startTake();
    tick(6);
    click(QStringLiteral("record-stop"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return recorder.heldStop.has_value(); }));
    EXPECT_EQ(sheet()->phase(), RecordPhase::saving);
    shot(QStringLiteral("record_saving_1440x900_light"));
    nav->pop(); // dragged down while saving
    ASSERT_TRUE(waitResult());
    // False although the memo is stored afterwards: the result was settled when the sheet closed,
    // before the recorder had answered.
    EXPECT_EQ(*result, std::optional<bool>(false));
    recorder.releaseStop();
    ASSERT_TRUE(testsupport::waitUntil([this] { return attachments().size() == 1; }));
    EXPECT_EQ(recorder.count("cancel"), 0) << "a stopped take is not cancelled";
    settle();
    EXPECT_TRUE(toasts.shown().isEmpty()) << "no toast for a closed sheet";
}

TEST_F(RecordSheetTest, CancelWhileSavingDiscardsTheMemo)
{
    open();
    const QString take = recordedFile();
    recorder.stopReply = QVariantMap {{QStringLiteral("path"), take}, {QStringLiteral("seconds"), qint64(6)}};
    recorder.holdStop = true;
    startTake();
    // Stopped without a tick; the 6 s exist only in the recorder's reply.
    click(QStringLiteral("record-stop"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return recorder.heldStop.has_value(); }));
    EXPECT_EQ(find(QStringLiteral("record-cancel"))->accessibleName(), QStringLiteral("取消并丢弃"));
    click(QStringLiteral("record-cancel"));
    ASSERT_TRUE(waitResult());
    EXPECT_EQ(*result, std::optional<bool>(false));
    // The file arrives only after the user has cancelled, and must then be dropped.
    recorder.releaseStop();
    // There is no event to wait for when nothing should happen, so the queue is given many rounds
    // before the checks.
    settle(30);
    EXPECT_TRUE(attachments().isEmpty());
    // Looks at the folder as well as the table, since a file moved there without a row would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(ownedfs::recordingsDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordSheetTest, AMissingRecordedFileIsASaveFailure)
{
    open();
    // The recorder names a file that was never written, so the failure comes from storing it and
    // not from the reply.
    recorder.stopReply = QVariantMap {{QStringLiteral("path"), QString(testsupport::testDir() + QStringLiteral("/gone.m4a"))},
        {QStringLiteral("seconds"), qint64(12)}};
    startTake();
    tick(12);
    click(QStringLiteral("record-stop"));
    ASSERT_TRUE(waitToast(QStringLiteral("保存失败")));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->phase(), RecordPhase::idle);
    // Unlike the reply without a file, which sets the count back to 0, a failed save leaves it
    // standing.
    EXPECT_EQ(sheet()->elapsedSeconds(), 12) << "the count stays as it was";
    EXPECT_TRUE(attachments().isEmpty());
    EXPECT_EQ(toastOf(QStringLiteral("保存失败"))->icon, QStringLiteral("error_outline"));
}

TEST_F(RecordSheetTest, Screens)
{
    recorder.install(&messenger);
    start(QSize(390, 844));
    for (const bool dark : {false, true}) {
        for (const QSize size : {QSize(390, 844), QSize(1440, 900)}) {
            theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue),
                dark ? AppThemeMode::dark : AppThemeMode::light);
            root->resize(size);
            settle();
            const QString suffix = QStringLiteral("%1x%2_%3")
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // The light pictures show a free memo and the dark ones a meeting's, so both sets of
            // texts are covered without doubling the number of pictures.
            open(dark ? std::optional<qint64>(42) : std::nullopt);
            shot(QStringLiteral("record_idle_") + suffix);
            startTake();
            tick(75);
            shot(QStringLiteral("record_running_") + suffix);
            nav->pop();
            ASSERT_TRUE(waitResult());
        }
    }
}

} // namespace
