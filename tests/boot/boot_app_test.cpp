// Start-up: the steps in their order, the 600 ms minimum, the root inside the root scope, and the
// error screen when a step fails.

#include "boot/boot_app.h"

#include "boot_splash.h"
#include "providers/core_providers.h"

#include "support/test_env.h"

#include "platform/async/clock.h"
#include "platform/plugins/testing/memory_preferences_store.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class BootAppTest : public ::testing::Test
{
protected:
    async::ManualClock clock {QDateTime(QDate(2026, 5, 2), QTime(9, 0))};
    async::ScopedClock useClock {&clock};
    plugins::MemoryPreferencesStore prefs;
    QStringList sequence;
    AppDatabase *seenDb = nullptr;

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
            seenDb = scope.read(dbProvider);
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
    QCoreApplication::processEvents();
    EXPECT_FALSE(boot.isReady()) << "the boot screen stays 600 ms";
    testsupport::saveScreenshot(&boot, QStringLiteral("boot-screen"));

    clock.advance(599);
    QCoreApplication::processEvents();
    EXPECT_FALSE(boot.isReady());
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    EXPECT_EQ(sequence, (QStringList {"sandbox", "prefs", "db", "maintain", "prepare", "root"}));
    EXPECT_EQ(seenDb, boot.database());
    ASSERT_NE(boot.findChild<QLabel *>(QStringLiteral("testRoot")), nullptr);
    EXPECT_TRUE(boot.splash()->isReady()) << "the boot screen fades above the root";
    EXPECT_TRUE(boot.splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(BootAppTest, ASlowStartUpShowsTheRootWithoutFurtherWait)
{
    BootApp boot(recordingSteps(2000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return boot.isReady(); }));
    EXPECT_EQ(sequence.last(), QStringLiteral("root"));
}

TEST_F(BootAppTest, AFailingStepShowsTheErrorScreen)
{
    // A database file that is not one: the first statement (the overdue scan) fails.
    QDir().mkpath(testsupport::testDir() + QStringLiteral("/bad"));
    const QString bad = testsupport::testDir() + QStringLiteral("/bad/veldo.sqlite3");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    BootSteps steps = recordingSteps();
    steps.createDatabase = [bad] { return std::make_unique<AppDatabase>(openAppDatabaseConnectionAt(bad)); };
    BootApp boot(steps);
    boot.resize(800, 600);
    boot.show();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return boot.findChild<QWidget *>(QStringLiteral("bootError")) != nullptr; }));
    auto *message = boot.findChild<QLabel *>(QStringLiteral("bootErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("数据库操作失败"))) << message->text().toStdString();
    EXPECT_NE(boot.findChild<QWidget *>(QStringLiteral("bootQuit")), nullptr);
    EXPECT_FALSE(boot.isReady());
    EXPECT_FALSE(sequence.contains(QStringLiteral("root")));
    testsupport::saveScreenshot(&boot, QStringLiteral("boot-error"));
}
