// A temporary "bundle" for the installer tests: an install folder holding Tolvane.app with a
// launcher and a version file, packages that replace it, and a stand-in for the running process
// (a short-lived child) whose end the relaunch waits for.
#pragma once

#include "tolvane_updater.h"

#include "support/package_zip.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

struct TemporaryBundle
{
    void setUp()
    {
        root = testsupport::testDir() + QStringLiteral("/install");
        bundle = root + QStringLiteral("/Tolvane.app");
        marker = testsupport::testDir() + QStringLiteral("/relaunched.txt");
        ASSERT_TRUE(testsupport::writeFile(bundle + QStringLiteral("/tolvane"), "#!/bin/sh\nexit 0\n", 0755));
        ASSERT_TRUE(testsupport::writeFile(bundle + QStringLiteral("/version.txt"), "old"));
    }
    void tearDown()
    {
        if (sleeper.state() != QProcess::NotRunning) {
            sleeper.kill();
            sleeper.waitForFinished();
        }
        // A relaunch that was started runs before the test's folder goes away.
        if (version() == QLatin1String("new"))
            waitForRelaunch(3000);
    }

    // The launcher of the new version writes how it was started into the marker file.
    QByteArray launcher() const { return "#!/bin/sh\necho \"$0\" > '" + QFile::encodeName(marker) + "'\n"; }
    // A package holding <name>/ with the new launcher and version file, plus extra entries.
    QByteArray package(
        const QString &name = QStringLiteral("Tolvane 2.app"), const QList<testsupport::PackageEntry> &extra = {}) const
    {
        QList<testsupport::PackageEntry> entries {testsupport::PackageEntry::dir(name + QLatin1Char('/')),
            testsupport::PackageEntry::exe(name + QStringLiteral("/tolvane"), launcher()),
            {name + QStringLiteral("/version.txt"), "new"}};
        entries += extra;
        return testsupport::writePackageZip(entries);
    }
    QString savePackage(const QByteArray &bytes, const QString &name = QStringLiteral("pkg.zip")) const
    {
        const QString path = testsupport::testDir() + QLatin1Char('/') + name;
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    // The process the relaunch waits for: alive for about a second.
    qint64 startStandIn()
    {
        if (sleeper.state() == QProcess::Running)
            return sleeper.processId();
        sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1")});
        sleeper.waitForStarted();
        return sleeper.processId();
    }

    TolvaneUpdater::Environment environment()
    {
        TolvaneUpdater::Environment env = TolvaneUpdater::runningEnvironment();
        env.runningBundle = [b = bundle] { return b; };
        env.launcherInBundle = QStringLiteral("tolvane");
        env.pid = startStandIn();
        env.exitProcess = [this](int status) { exits.append(status); };
        return env;
    }

    // The new launcher has run and written its whole line (the file exists a moment before).
    bool waitForRelaunch(int timeoutMs = 5000) const
    {
        return testsupport::waitUntil([this] { return testsupport::readFile(marker).endsWith('\n'); }, timeoutMs);
    }

    QStringList rootEntries() const
    {
        return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString version() const
    {
        return QString::fromUtf8(testsupport::readFile(bundle + QStringLiteral("/version.txt")));
    }

    QString root;
    QString bundle;
    QString marker;
    QProcess sleeper;
    QList<int> exits;
};

class BundleTest : public ::testing::Test, public TemporaryBundle
{
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};
