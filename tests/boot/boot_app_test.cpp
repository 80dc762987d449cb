// Start-up: the steps in their order, the 600 ms minimum, the root inside the root scope, and the
// error screen when a step fails.

#include "boot/boot_app.h"
#include "boot/paint_warm_up.h"

#include "boot_splash.h"
#include "providers/core_providers.h"

#include "design_system/app_toast.h"

#include "support/await_task.h"
#include "support/damaged_db.h"
#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/qt/ini_preferences_store.h"
#include "platform/plugins/testing/memory_preferences_store.h"
#include "platform/ui/navigator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A root like the real one: a navigator, whose overlay the start-up notices are shown in.
QWidget *navigatorRoot()
{
    auto *nav = new ui::Navigator;
    (void)nav->push(new QLabel(QStringLiteral("home")), {QStringLiteral("/"), {}});
    return nav;
}

// A root of three panes side by side, each slower to draw than a turn's share of the drawing
// done out of sight. It notes whether the boot screen had begun to fade once the turn that built
// it was over and, for every drawing of a pane, whether the fade had begun and how many of the
// drawings before it had seen the loop go round since.
class PanesRoot : public QWidget
{
public:
    // One record per paint event of a pane, kept in the order the events arrive.
    struct Drawing
    {
        int pane;
        bool fading;
        // The value of _rounds when the drawing began. Two drawings in the same turn carry the
        // same number.
        int roundsSeen;
    };

    explicit PanesRoot(BootApp *boot)
        : _boot(boot)
    {
        for (int i = 0; i < 3; ++i)
            _panes.push_back(new Pane(this, i));
        QPointer<PanesRoot> self(this);
        // A queued call runs once control is back in the event loop, so it sees the boot screen as
        // it was after the turn that built this root had ended.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->fadingAfterTheBuildingTurn = self->_boot->splash()->isReady();
            },
            Qt::QueuedConnection);
    }
    // Stays empty until the queued check has run, which keeps "not checked yet" apart from "not
    // fading".
    std::optional<bool> fadingAfterTheBuildingTurn;
    std::vector<Drawing> drawings;

    bool drawnWhileFading(int pane) const
    {
        return std::any_of(
            drawings.begin(), drawings.end(), [pane](const Drawing &d) { return d.pane == pane && d.fading; });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A root 900 wide puts the panes at 0, 300 and 600. The integer division can leave up to
        // two pixels at the right uncovered.
        const int w = width() / 3;
        for (int i = 0; i < 3; ++i)
            _panes[i]->setGeometry(i * w, 0, w, height());
    }

private:
    // Paints nothing itself; each paint event is passed to the root with the pane's index, so the
    // root sees all drawings in one list.
    class Pane : public QWidget
    {
    public:
        Pane(PanesRoot *root, int index)
            : QWidget(root)
            , _root(root)
            , _index(index)
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override { _root->noteDrawing(_index); }

    private:
        PanesRoot *_root;
        int _index;
    };

    void noteDrawing(int pane)
    {
        // The count is stored before this drawing adds to it. Pane 0 notes 0; a pane drawn in the
        // same turn would note 0 as well, while one drawn in the next turn notes 1.
        drawings.push_back({pane, _boot->splash()->isReady(), _rounds});
        // Counted once the loop has gone round after this drawing.
        QPointer<PanesRoot> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    ++self->_rounds;
            },
            Qt::QueuedConnection);
        QElapsedTimer busy;
        busy.start();
        // Spins in real time for 3 ms more than a turn's budget, so that a single pane uses up the
        // whole turn and the next has to wait for another. The manual clock plays no part here.
        while (busy.elapsed() < PaintWarmUp::kTurnBudgetMs + 3) { }
    }

    // Not owned. It is asked for its splash on each drawing, so it has to outlive the panes' paint
    // events.
    BootApp *_boot;
    std::vector<Pane *> _panes;
    int _rounds = 0;
};

// Runs the start-up on a clock that moves only when a test or a step advances it, and with steps
// that note their names in sequence. Tests take recordingSteps and replace single steps to provoke
// a failure or another root.
class BootAppTest : public ::testing::Test
{
protected:
    async::ManualClock clock {QDateTime(QDate(2026, 5, 2), QTime(9, 0))};
    // Declared after clock, so it is destroyed before the clock it points to.
    async::ScopedClock useClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    QStringList sequence;
    AppDatabase *seenDb = nullptr;

    // maintenanceMs is how far the maintain step moves the clock. With 0 the minimum display time
    // is still to come afterwards; with 2000 it is already over. The steps capture the fixture,
    // which must outlive the BootApp using them.
    BootSteps recordingSteps(qint64 maintenanceMs = 0)
    {
        BootSteps s;
        s.migrateSandbox = [this]() -> QCoro::Task<> {
            sequence << QStringLiteral("sandbox");
            co_return;
        };
        s.openPreferences = [this] {
            sequence << QStringLiteral("prefs");
            return &prefs;
        };
        s.createDatabase = [this] {
            sequence << QStringLiteral("db");
            return std::make_unique<AppDatabase>(openAppDatabaseConnection());
        };
        s.maintain = [this, maintenanceMs](AppDatabase &db) -> QCoro::Task<> {
            // A real statement against the database, run before the step notes its name. If the
            // file cannot be used, the failure surfaces here, "maintain" is missing from sequence
            // and the clock is not moved.
            auto scan = db.scanOverdue();
            co_await scan;
            sequence << QStringLiteral("maintain");
            clock.advance(maintenanceMs);
        };
        s.prepareRoot = [this](state::ProviderContainer *scope) -> QCoro::Task<> {
            // The root scope exists, but no screen yet.
            sequence << QStringLiteral("prepare");
            EXPECT_NE(scope->read(dbProvider), nullptr);
            co_return;
        };
        s.buildRoot = [this](state::ProviderContainer &scope) {
            sequence << QStringLiteral("root");
            // Kept so that a test can check that the root's scope and the BootApp hold the same
            // database.
            seenDb = scope.read(dbProvider);
            // Holds just for tests that keep the recording openPreferences step; one that supplies
            // another store has to replace buildRoot too.
            EXPECT_EQ(scope.read(prefsProvider), &prefs);
            auto *w = new QLabel(QStringLiteral("root"));
            w->setObjectName(QStringLiteral("testRoot"));
            return w;
        };
        return s;
    }
};

} // namespace

TEST_F(BootAppTest, StepsRunInOrderAndTheRootWaitsForTheMinimum)
{
    BootApp boot(recordingSteps());
    boot.resize(800, 600);
    boot.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sequence.contains(QStringLiteral("maintain")); }));
    // Lets work that is already queued run first, so that a root shown too early would be caught
    // by the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(boot.isReady()) << "the boot screen stays 600 ms";
    testsupport::saveScreenshot(&boot, QStringLiteral("boot-screen"));

    // Approaches the limit from below: at 599 ms the boot screen must still stand, and the one
    // further millisecond makes 600 and releases the root.
    clock.advance(599);
    QCoreApplication::processEvents();
    EXPECT_FALSE(boot.isReady());
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    EXPECT_EQ(sequence, (QStringList {"sandbox", "prefs", "db", "maintain", "prepare", "root"}));
    EXPECT_EQ(seenDb, boot.database());
    ASSERT_NE(boot.findChild<QLabel *>(QStringLiteral("testRoot")), nullptr);
    EXPECT_TRUE(boot.splash()->isReady()) << "the boot screen fades above the root";
    // While it fades, the boot screen lies above the root; with this attribute clicks go through
    // to the root.
    EXPECT_TRUE(boot.splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The maintain step moves the clock by 2000 ms, past the 600 ms minimum. The test itself never
// advances the clock, so any further wait would keep the root from appearing and the test would
// time out.
TEST_F(BootAppTest, ASlowStartUpShowsTheRootWithoutFurtherWait)
{
    BootApp boot(recordingSteps(2000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    EXPECT_EQ(sequence.last(), QStringLiteral("root"));
}

TEST_F(BootAppTest, TheFadeShowsTheRootOnlyOnceItWasDrawnOutOfSightPaneByPane)
{
    BootSteps steps = recordingSteps(2000);
    QPointer<PanesRoot> root;
    // The root needs the BootApp, which does not exist yet when the steps are put together. The
    // step reads host by reference, so it must be set before the event loop reaches buildRoot.
    BootApp *host = nullptr;
    steps.buildRoot = [&](state::ProviderContainer &) {
        root = new PanesRoot(host);
        return root.data();
    };
    BootApp boot(std::move(steps));
    host = &boot;
    boot.resize(900, 600);
    boot.show();
    // Waiting for all three panes to be drawn during the fade makes sure that the list holds the
    // drawings out of sight as well as those that followed.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return root && root->drawnWhileFading(0) && root->drawnWhileFading(1) && root->drawnWhileFading(2); }));
    ASSERT_TRUE(root->fadingAfterTheBuildingTurn.has_value());
    EXPECT_FALSE(*root->fadingAfterTheBuildingTurn) << "the fade shows the root in the turn that built it";

    // Under the opaque boot screen the window draws nothing of the root: the first three drawings
    // are the ones out of sight, one pane each, each in a turn after the one before.
    ASSERT_GE(root->drawings.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const PanesRoot::Drawing &d = root->drawings[i];
        EXPECT_EQ(d.pane, i);
        EXPECT_FALSE(d.fading) << "pane " << i << " first drawn once the fade had begun";
        // Pane 0 must have seen 0 rounds, pane 1 one and pane 2 two. If panes 0 and 1 shared a
        // turn, pane 1 would still show 0.
        EXPECT_EQ(d.roundsSeen, i) << "pane " << i << " drawn in the turn of the pane before it";
    }
    // What the fade shows, it draws in a turn of its own.
    EXPECT_TRUE(root->drawings[3].fading);
    // Three rounds mean that the loop had gone round after pane 2 too, so the fade did not begin
    // drawing in the turn of the last warm-up.
    EXPECT_EQ(root->drawings[3].roundsSeen, 3);
    EXPECT_TRUE(boot.isReady());
}

TEST_F(BootAppTest, AFailingStepShowsTheErrorScreen)
{
    // A database file that is not one: the first statement (the overdue scan) fails.
    QDir().mkpath(testsupport::testDir() + QStringLiteral("/bad"));
    const QString bad = testsupport::testDir() + QStringLiteral("/bad/veldo.sqlite3");
    {
        // The inner scope closes the file, so the bytes are on disk before the database is opened.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    BootSteps steps = recordingSteps();
    // Replaces the recording step, so "db" does not appear in sequence in this test.
    steps.createDatabase = [bad] { return std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(bad)); };
    BootApp boot(steps);
    boot.resize(800, 600);
    boot.show();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return boot.findChild<QWidget *>(QStringLiteral("bootError")) != nullptr; }));
    auto *message = boot.findChild<QLabel *>(QStringLiteral("bootErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("数据库文件已损坏"));
    EXPECT_NE(boot.findChild<QWidget *>(QStringLiteral("bootQuit")), nullptr);
    EXPECT_FALSE(boot.isReady());
    // The error screen stands in place of the root, and buildRoot must not have run at all.
    EXPECT_FALSE(sequence.contains(QStringLiteral("root")));
    testsupport::saveScreenshot(&boot, QStringLiteral("boot-error"));
}

namespace {

// The bytes of a file, to prove that the damaged one is kept as it was.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The store has a folder of its own, so a test can clear it with everything beside the database
// file.
QString storePath()
{
    return testsupport::testDir() + QStringLiteral("/store/veldo.sqlite3");
}

// A real database of the app with a few tasks, closed.
void makeStore()
{
    QDir().mkpath(testsupport::testDir() + QStringLiteral("/store"));
    // The database is closed when the function returns, so a caller can damage or protect the file
    // without an open connection on it.
    AppDatabase db(openAppDatabaseConnectionAt(storePath()));
    testsupport::await(db.run([](sql::Connection &c) {
        // Each row has its own name and deadline, from 1777680000 for the first to 1777680399 for
        // the last. The rows also let a test tell this store from a new, empty one.
        for (int i = 0; i < 400; ++i)
            c.execute(QStringLiteral("INSERT INTO tasks (name, source, assign_date, deadline, status, priority) "
                                     "VALUES (?, 'other', 0, ?, 'progress', 'mid')"),
                {QStringLiteral("任务 %1").arg(i), qint64(1777680000 + i)});
    }));
}

QString labelText(BootApp &boot, const char *key)
{
    auto *l = boot.findChild<QLabel *>(QString::fromLatin1(key));
    // A missing label gives a text that no expectation uses, so the comparison fails with a
    // readable message instead of a null access.
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

// Runs three kinds of damage through the same path: error screen, a click on a way out, a working
// empty store, and the old file kept under another name.
TEST_F(BootAppTest, ADamagedStoreNamesItsFileAndCanBeKeptAsideForANewOne)
{
    struct Case
    {
        const char *name;
        // Puts the broken store in place. It returns void because ASSERT_TRUE leaves the enclosing
        // function without a value.
        std::function<void()> damage;
        QString message;
        // Picks the button to press: true takes the one for restoring a backup and expects the
        // import to be opened, false takes the fresh start and expects no import.
        bool importAfter;
    };
    const Case cases[] = {
        {"damaged page",
            [] {
                makeStore();
                // The page number is looked up as an argument, thus before the overwrite and while
                // the file is still intact.
                testsupport::overwritePage(storePath(), testsupport::rootPageOf(storePath(), QStringLiteral("tasks")));
            },
            QStringLiteral("数据库文件已损坏"), false},
        {"not a database",
            [] {
                QDir().mkpath(testsupport::testDir() + QStringLiteral("/store"));
                QFile f(storePath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x'));
            },
            QStringLiteral("数据库文件已损坏"), true},
        {"directory in its place",
            [] {
                // mkpath creates a directory under the database's own name, so there is no file to
                // open. The note inside shows later whether the directory was kept with its
                // content.
                QDir().mkpath(storePath() + QStringLiteral("/inside"));
                QFile f(storePath() + QStringLiteral("/inside/note.txt"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("kept");
            },
            QStringLiteral("无法打开数据库文件"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, including its new store and its kept damaged
        // file.
        QDir(testsupport::testDir() + QStringLiteral("/store")).removeRecursively();
        c.damage();
        // A directory has no bytes of its own to compare, so the note inside stands for it. Both
        // values are taken before the start-up touches the path.
        const bool wasDir = QFileInfo(storePath()).isDir();
        const QByteArray before
            = wasDir ? bytesOf(storePath() + QStringLiteral("/inside/note.txt")) : bytesOf(storePath());
        AppToast::TestSink toasts;
        QWidget *importedOver = nullptr;
        BootSteps steps = recordingSteps(2000);
        // The same step serves both attempts: the first meets the damaged store, and after the
        // click the path is free for a new one.
        steps.createDatabase = [] { return std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(storePath())); };
        steps.openBackupImport = [&](QWidget *root) { importedOver = root; };
        // The notice about the kept file needs a navigator's overlay, which the plain label of
        // recordingSteps does not have.
        steps.buildRoot = [](state::ProviderContainer &) { return navigatorRoot(); };
        BootApp boot(steps);
        boot.resize(800, 600);
        boot.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return boot.findChild<QWidget *>(QStringLiteral("bootError")); }));
        EXPECT_EQ(labelText(boot, "bootErrorMessage"), c.message);
        EXPECT_EQ(labelText(boot, "bootErrorPath"), QStringLiteral("数据库文件：") + storePath());
        ASSERT_NE(boot.findChild<QWidget *>(QStringLiteral("bootQuit")), nullptr);
        if (QString::fromLatin1(c.name) == QLatin1String("damaged page"))
            testsupport::saveScreenshot(&boot, QStringLiteral("boot-error-damaged"));

        auto *button = boot.findChild<QPushButton *>(
            c.importAfter ? QStringLiteral("bootRestoreBackup") : QStringLiteral("bootStartFresh"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));

        // The damaged file is beside the new one, byte for byte; the new store is empty and works.
        const QString kept = boot.keptDamagedFile();
        ASSERT_FALSE(kept.isEmpty());
        // The date is that of the fixture's clock, 2 May 2026 at 9:00. The 2000 ms added by each
        // case leave it on the same day.
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("veldo.sqlite3.damaged-20260502-")))
            << kept.toStdString();
        EXPECT_EQ(wasDir ? bytesOf(kept + QStringLiteral("/inside/note.txt")) : bytesOf(kept), before);
        // For the directory case this shows that a regular file has taken the directory's place.
        EXPECT_TRUE(QFileInfo(storePath()).isFile());
        // A count of 0 shows two things: the new store already has its tasks table, and none of
        // the 400 rows came over from the damaged one.
        const int tasks = testsupport::await(boot.database()->run([](sql::Connection &c) {
            return int(c.selectFirst(QStringLiteral("SELECT COUNT(*) FROM tasks"))->at(0).toInteger());
        }));
        EXPECT_EQ(tasks, 0);
        EXPECT_TRUE(toasts.messages().contains(
            QStringLiteral("已用新的空数据库启动，损坏的文件已保留为 ") + QFileInfo(kept).fileName()));
        EXPECT_EQ(importedOver != nullptr, c.importAfter);
    }
}

TEST_F(BootAppTest, AReadOnlyStoreIsToldWithItsPathAndStartsOnceMended)
{
    makeStore();
    BootSteps steps = recordingSteps(2000);
    steps.createDatabase = [] { return std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(storePath())); };
    // Made after makeStore, which has to write, and held by pointer so that the protection can be
    // lifted in the middle of the test.
    auto readOnly = std::make_unique<testsupport::ReadOnlyPath>(storePath());
    BootApp boot(steps);
    boot.resize(800, 600);
    boot.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.findChild<QWidget *>(QStringLiteral("bootError")); }));
    EXPECT_EQ(labelText(boot, "bootErrorMessage"), QStringLiteral("数据库文件只读，无法写入：") + storePath());
    EXPECT_EQ(labelText(boot, "bootErrorHint"), QStringLiteral("请为该文件及其所在文件夹开启写入权限后重试。"));
    EXPECT_EQ(boot.findChild<QWidget *>(QStringLiteral("bootStartFresh")), nullptr) << "nothing is damaged";
    // The pattern covers the files SQLite puts beside a database, such as veldo.sqlite3-wal, -shm
    // and -journal.
    EXPECT_TRUE(QDir(testsupport::testDir() + QStringLiteral("/store"))
                    .entryList({QStringLiteral("veldo.sqlite3-*")}, QDir::Files)
                    .isEmpty())
        << "no side file is left with the wrong mode";

    // Write access has to be back before the click, since the retry opens the same file again.
    readOnly.reset();
    auto *retry = boot.findChild<QPushButton *>(QStringLiteral("bootRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    // The retry goes on with the existing store, so nothing was set aside.
    EXPECT_TRUE(boot.keptDamagedFile().isEmpty());
}

TEST_F(BootAppTest, UnreadablePreferencesAreToldOnceAtStart)
{
    const QString path = testsupport::testDir() + QStringLiteral("/config/preferences.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\x02\xff junk \x9a [[[ = ]]\n");
    }
    // Built after the block above has closed the file, so the store finds the junk bytes complete.
    plugins::IniPreferencesStore ini(path);
    AppToast::TestSink toasts;
    BootSteps steps = recordingSteps(2000);
    steps.openPreferences = [&ini] { return &ini; };
    // The default root step expects the fixture's own preferences and returns a label. Here the
    // store is ini and the notice needs a navigator, so the step is replaced.
    steps.buildRoot = [](state::ProviderContainer &) { return navigatorRoot(); };
    BootApp boot(steps);
    boot.resize(800, 600);
    boot.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    EXPECT_EQ(toasts.messages().count(QStringLiteral("设置文件已损坏，已恢复默认设置")), 1);
    // Start-up has already taken the flag when it showed the notice, so asking again yields false.
    EXPECT_FALSE(ini.takeRecoveredFromDamage()) << "told once";
}
