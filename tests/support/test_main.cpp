// The one main of every test program: a QApplication on the offscreen platform, Beijing time,
// the zh_CN locale, and a fresh temporary folder per test behind the standard paths.
#include "support/test_env.h"

#include "platform/paths/standard_paths.h"

#include "design_system/app_style.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_testDir;

class TempDirPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_testDir = std::make_unique<QTemporaryDir>();
        paths::setOverrideRoot(g_testDir->path());
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        paths::setOverrideRoot(QString());
        g_testDir.reset();
    }
};

} // namespace

namespace testsupport {
QString testDir()
{
    return g_testDir ? g_testDir->path() : QString();
}
} // namespace testsupport

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Marks a test run: the app keeps its endless motions still and skips the weekly reminder.
    qputenv("TOLVANE_TEST_RUN", "1");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Each test process keeps Qt's own settings (the file dialog's state among them) to itself:
    // processes run side by side and would read one another's half-written files.
    QTemporaryDir configHome;
    if (configHome.isValid())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));

    QApplication app(argc, argv);
    installAppStyle();
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirPerTest);
    return RUN_ALL_TESTS();
}
