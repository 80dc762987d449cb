// The installer-package cache section over a real package folder of the test: the cache row, the
// tiles in scan order with the chip of a partial download, deleting one package, cleaning all of
// them through the real confirmation dialog, the empty rows and the version row.
#include "pages/settings/pkg_space_section.h"

#include "core/update/update_cache_dir.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "providers/update_providers.h"

#include "platform/channels/binary_messenger.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/plugins/testing/recording_plugins.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include "support/test_env.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <utime.h>

using testsupport::waitUntil;

namespace {

// File times in these tests are offsets in seconds from this moment, so kBase - 60 appears as
// 14:14 and kBase - 7200 as 12:15. The expected texts hold the Shanghai wall time, so they match
// only when the process runs in that time zone.
constexpr qint64 kBase = 1791526500; // 2026-10-09 14:15 in Shanghai

// A test first fills the folder with place(), then calls open(), because the section scans when it
// is built. After that the helpers look widgets up by object name on each call and keep no
// pointers, since a rescan may replace the rows and tiles.
struct PkgSpaceSectionTest : ::testing::Test
{
    // open() puts the addresses of messenger and registry into the EngineContext override. Members
    // are destroyed in reverse order, so root, declared below, goes before the two objects its
    // override points to.
    channels::BinaryMessenger messenger;
    plugins::PluginRegistry registry;
    // The fixture keeps its own share of the fake source besides the one the registry gets, so a
    // test can still change it, as the one without an app version does through unavailable before
    // open().
    std::shared_ptr<plugins::FakePackageInfoSource> info = std::make_shared<plugins::FakePackageInfoSource>(
        plugins::PackageInfo {QStringLiteral("Tolvane"), QStringLiteral("com.tolvane.app"), QStringLiteral("2.2.47"),
            QStringLiteral("107")});
    std::unique_ptr<state::ProviderScope> root;
    ui::Navigator *nav = nullptr;
    AppToast::TestSink toasts;

    QString dir() const { return updatePackageDirectory(); }

    // Writes a file of exactly this many bytes and gives it a chosen modification time. Both
    // matter to the checks: sizes are summed in the cache row and times decide the order of the
    // tiles.
    QString place(const QString &name, qint64 bytes, qint64 modifiedSecs)
    {
        const QString path = dir() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(qsizetype(bytes), 'x'));
        // The file has to be closed before its time is set. Data still in the buffer would be
        // written at close and would move the modification time to now.
        f.close();
        struct utimbuf times
        {
            time_t(modifiedSecs), time_t(modifiedSecs)
        };
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        return path;
    }

    // The section on the first route of a navigator, inside the theme and the state scope.
    PkgSpaceSection *open()
    {
        // The source must be registered before the section is built, as the version row gets the
        // app's version through the package info provider, which is given this registry by the
        // override below.
        registry.add<plugins::PackageInfoSource>(info);
        root = std::make_unique<state::ProviderScope>(std::vector<state::Override> {
            engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr})});
        auto *theme = new ThemeScope;
        root->setContent(theme);
        nav = new ui::Navigator;
        theme->setContent(nav);
        nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) {
            auto *page = new QWidget;
            auto *section = new PkgSpaceSection(PkgSpaceService(), page);
            section->setGeometry(16, 16, 420, 420);
            return page;
        });
        root->resize(460, 560);
        root->show();
        nav->pushNamed(QStringLiteral("/"));
        // The version row joins two sources that finish independently, the folder scan and the
        // package info. Waiting for both keeps a test from reading a row that holds just one of
        // them.
        EXPECT_TRUE(waitUntil([this] {
            return section() && !section()->isLoading() && !root->container().read(packageInfoProvider).isLoading();
        }));
        return section();
    }

    // Works only after open(), because root is null until then. row(), value() and tiles() go
    // through it and share that precondition.
    PkgSpaceSection *section() const { return root->findChild<PkgSpaceSection *>(); }
    SettingRow *row(const QString &key) const { return section()->findChild<SettingRow *>(key); }
    // A missing row yields a marker text instead of a null access, so a comparison fails with a
    // readable message.
    QString value(const char *key) const
    {
        SettingRow *r = row(QString::fromLatin1(key));
        return r ? r->value() : QStringLiteral("<missing>");
    }
    QString version() const { return value("pkg-space-version"); }
    // The package tiles' keys, top to bottom.
    QStringList tiles() const
    {
        // findChildren returns widgets in the order of the object tree, which need not be the
        // order on screen. The tiles are therefore sorted by the global y of their top edge before
        // the names are taken.
        auto found = section()->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^pkg-space-item-")));
        std::sort(found.begin(), found.end(),
            [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        QStringList keys;
        // The part after the prefix is the file name itself, so pkg-space-item-tolvane-setup.zip
        // gives tolvane-setup.zip.
        for (QWidget *w : found)
            keys.append(w->objectName().mid(QStringLiteral("pkg-space-item-").size()));
        return keys;
    }
    // Folders are listed too, so a stray directory would also show up in a comparison. QDir sorts
    // by name by default, which is why the expected lists start with notes.txt and not with the
    // newest file.
    QStringList filesInDir() const { return QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // A delete is followed by a new scan, and the section can be idle for a moment between steps.
    // The short pause lets a step still queued in the event loop begin, and the second wait then
    // sees it through. A failed ASSERT here leaves this helper but not the calling test.
    void waitRescanned()
    {
        ASSERT_TRUE(waitUntil([this] { return !section()->isBusy() && !section()->isLoading(); }));
        QTest::qWait(50);
        ASSERT_TRUE(waitUntil([this] { return !section()->isBusy(); }));
    }
};

TEST_F(PkgSpaceSectionTest, ListsOnlyInstallersNewestFirstWithTheChipOnAPartialDownload)
{
    // The files are placed oldest first, so the expected newest-first order cannot come from the
    // order of creation.
    place(QStringLiteral("tolvane-2.2.40-macos.dmg"), 2048, kBase - 7200);
    place(QStringLiteral("TOLVANE-MAC-V2.2.46-B106.ZIP.PART"), 1024, kBase - 60);
    place(QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), 13212057, kBase);
    // This file has the product prefix and is the newest of all, yet it is no installer. Together
    // with the folder below it shows that neither the prefix nor being recent is enough to be
    // listed.
    place(QStringLiteral("tolvane-backup-notes.txt"), 10, kBase + 60);
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("tolvane-extract-1")));

    PkgSpaceSection *s = open();
    ASSERT_NE(s, nullptr);
    // The three installers add up to 13212057 + 1024 + 2048 = 13215129 bytes, and divided by
    // 1048576 that is 12.60, shown as 12.6MB. The notes file and the folder are not among the 3
    // counted.
    EXPECT_EQ(value("pkg-space-cache"), QStringLiteral("12.6MB · 3 个文件"));
    EXPECT_EQ(row(QStringLiteral("pkg-space-cache"))->title(), QStringLiteral("应用缓存（安装包）"));
    EXPECT_EQ(tiles(),
        (QStringList {QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), QStringLiteral("TOLVANE-MAC-V2.2.46-B106.ZIP.PART"),
            QStringLiteral("tolvane-2.2.40-macos.dmg")}));

    // The meta line is built from the file name, the size and the time. The upper-case name still
    // gives v2.2.46 (b106), and the dmg, whose name has no build number, gets no parentheses.
    struct Expected
    {
        const char *name;
        const char *meta;
        bool chip;
    } expected[] = {
        {"tolvane-mac-v2.2.47-b107.zip", "v2.2.47 (b107) · 12.6MB · 2026-10-09 14:15", false},
        {"TOLVANE-MAC-V2.2.46-B106.ZIP.PART", "v2.2.46 (b106) · 1.0KB · 2026-10-09 14:14", true},
        {"tolvane-2.2.40-macos.dmg", "v2.2.40 · 2.0KB · 2026-10-09 12:15", false},
    };
    for (const Expected &e : expected) {
        auto *tile = s->findChild<QWidget *>(QStringLiteral("pkg-space-item-") + QString::fromLatin1(e.name));
        ASSERT_NE(tile, nullptr) << e.name;
        EXPECT_EQ(tile->height(), SettingRow::kHeight);
        EXPECT_EQ(tile->findChild<AppText *>(QStringLiteral("pkg-space-name"))->text(), QString::fromLatin1(e.name));
        // The meta text contains a middle dot outside ASCII and is decoded as UTF-8, while the
        // file names are plain ASCII and can go through Latin-1.
        EXPECT_EQ(tile->findChild<AppText *>(QStringLiteral("pkg-space-meta"))->text(), QString::fromUtf8(e.meta));
        EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("pkg-space-partial-chip")) != nullptr, e.chip) << e.name;
        auto *remove
            = tile->findChild<QAbstractButton *>(QStringLiteral("pkg-space-delete-") + QString::fromLatin1(e.name));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->toolTip(), QStringLiteral("删除此安装包"));
    }
    EXPECT_EQ(s->findChild<QWidget *>(QStringLiteral("pkg-space-empty")), nullptr);
    EXPECT_EQ(version(), QStringLiteral("v2.2.47 · 包源 v2.2.47 (b107)"));
    EXPECT_EQ(value("pkg-space-clean-all"), QStringLiteral("释放 12.6MB"));
    EXPECT_TRUE(row(QStringLiteral("pkg-space-clean-all"))->isLast());
    QTest::qWait(100);
    testsupport::saveScreenshot(root.get(), QStringLiteral("pkg_space_section"));
}

TEST_F(PkgSpaceSectionTest, TheVersionRowNamesTheNewestCompletePackageBehindAPartialOne)
{
    // The partial download is both newer in time and higher in version than the complete package.
    // The row must pass over it and name v2.2.46, because an unfinished file cannot be installed.
    place(QStringLiteral("tolvane-mac-v2.2.48-b108.zip.part"), 100, kBase);
    place(QStringLiteral("tolvane-mac-v2.2.46-b106.zip"), 100, kBase - 60);
    open();
    EXPECT_EQ(version(), QStringLiteral("v2.2.47 · 包源 v2.2.46 (b106)"));
}

TEST_F(PkgSpaceSectionTest, WithoutTheAppVersionTheRowShowsThePackageOrADash)
{
    // Has to be set before open(), which waits until the package info has been looked up.
    info->unavailable = true;
    place(QStringLiteral("tolvane-setup.zip"), 100, kBase);
    open();
    // The name has no version number, so the label is a v followed by what stands between the
    // prefix and the extension: tolvane-setup.zip becomes vsetup. With the app's version unknown
    // it stands alone in the row.
    ASSERT_TRUE(waitUntil([this] { return version() == QStringLiteral("vsetup"); })) << version().toStdString();
    // The file is removed behind the section's back, and the click on its delete button then makes
    // the section scan again. That scan finds no package, which leaves the row with neither of its
    // two parts and so with the dash.
    QFile::remove(dir() + QStringLiteral("/tolvane-setup.zip"));
    auto *remove = section()->findChild<QAbstractButton *>(QStringLiteral("pkg-space-delete-tolvane-setup.zip"));
    QTest::mouseClick(remove, Qt::LeftButton);
    waitRescanned();
    EXPECT_EQ(version(), QStringLiteral("—"));
}

TEST_F(PkgSpaceSectionTest, DeletingOneRemovesExactlyThatFileAndAVanishedFileIsReportedAsAFailure)
{
    place(QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), 100, kBase);
    place(QStringLiteral("tolvane-mac-v2.2.46-b106.zip"), 100, kBase - 60);
    place(QStringLiteral("tolvane-mac-v2.2.45-b105.zip"), 100, kBase - 120);
    place(QStringLiteral("notes.txt"), 5, kBase);
    open();

    auto *remove = section()->findChild<QAbstractButton *>(QStringLiteral("pkg-space-delete-tolvane-mac-v2.2.46-b106.zip"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Two tiles remain once the scan after the delete has reached the list. The wait that follows
    // also covers the section's busy state, so the next click is not lost.
    ASSERT_TRUE(waitUntil([this] { return tiles().size() == 2; }));
    waitRescanned();
    EXPECT_EQ(filesInDir(),
        (QStringList {QStringLiteral("notes.txt"), QStringLiteral("tolvane-mac-v2.2.45-b105.zip"),
            QStringLiteral("tolvane-mac-v2.2.47-b107.zip")}));
    EXPECT_EQ(toasts.messages(), QStringList {QStringLiteral("已删除 tolvane-mac-v2.2.46-b106.zip")});
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("delete"));
    // Two packages of 100 bytes are left. The 5 bytes of notes.txt are in the folder but not in
    // the sum.
    EXPECT_EQ(value("pkg-space-cache"), QStringLiteral("200B · 2 个文件"));

    // Another program removes the file after the scan listed it.
    toasts.clear();
    ASSERT_TRUE(QFile::remove(dir() + QStringLiteral("/tolvane-mac-v2.2.45-b105.zip")));
    remove = section()->findChild<QAbstractButton *>(QStringLiteral("pkg-space-delete-tolvane-mac-v2.2.45-b105.zip"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    // The tile goes although the delete failed, so the section scans again after a failure as well
    // and does not keep offering a file that is gone.
    ASSERT_TRUE(waitUntil([this] { return tiles() == QStringList {QStringLiteral("tolvane-mac-v2.2.47-b107.zip")}; }));
    // The whole list is compared, so a success message shown beside the failure would be caught
    // too.
    EXPECT_EQ(toasts.messages(), QStringList {QStringLiteral("删除失败（文件可能已被移除）")});
}

TEST_F(PkgSpaceSectionTest, CleaningAllAsksFirstAndThenRemovesEveryInstallerAndNothingElse)
{
    // Three files of 10 * 1024 * 1024 bytes make 31457280 bytes, which is the 30.0MB in both the
    // question and the final message.
    constexpr qint64 tenMb = 10 * 1024 * 1024;
    place(QStringLiteral("tolvane-mac-v2.2.47-b107.zip"), tenMb, kBase);
    place(QStringLiteral("tolvane-mac-v2.2.46-b106.zip.part"), tenMb, kBase - 60);
    place(QStringLiteral("tolvane-2.2.40-macos.dmg"), tenMb, kBase - 120);
    place(QStringLiteral("tolvane-backup-notes.txt"), 10, kBase);
    open();

    // The row is looked up anew for each tap, as the scan after the cleaning may have put another
    // one in its place.
    auto tapCleanAll = [this] { QTest::mouseClick(row(QStringLiteral("pkg-space-clean-all")), Qt::LeftButton); };
    // The search starts at root and not at the section, because the dialog is not one of the
    // section's children.
    auto dialogButton = [this](const char *key) { return root->findChild<QAbstractButton *>(QString::fromLatin1(key)); };

    tapCleanAll();
    ASSERT_TRUE(waitUntil([&] { return dialogButton("pkg-space-confirm-delete") != nullptr; }));
    auto *message = root->findChild<QWidget *>(QStringLiteral("dialog-message"));
    ASSERT_NE(message, nullptr);
    // The text is read as a Qt property, so the test needs no knowledge of the widget class that
    // draws the message.
    EXPECT_EQ(message->property("text").toString(),
        QStringLiteral("将删除 3 个安装包文件（共 30.0MB）。\n\n仅删除下载的安装包缓存（需要时可重新下载），不影响任何任务数据。"));
    QTest::mouseClick(dialogButton("dialog-cancel"), Qt::LeftButton);
    // The first dialog must be gone before the row is tapped again. Otherwise the next wait would
    // find the old confirm button and click into a dialog that is closing.
    ASSERT_TRUE(waitUntil([&] { return dialogButton("pkg-space-confirm-delete") == nullptr; }));
    QTest::qWait(50);
    // Four are the three installers and the notes file.
    EXPECT_EQ(filesInDir().size(), 4) << "cancelling deletes nothing";
    EXPECT_TRUE(toasts.messages().isEmpty());

    tapCleanAll();
    ASSERT_TRUE(waitUntil([&] { return dialogButton("pkg-space-confirm-delete") != nullptr; }));
    QTest::mouseClick(dialogButton("pkg-space-confirm-delete"), Qt::LeftButton);
    // The empty row appears with the scan after the cleaning, so waiting for it also ensures that
    // the files and rows read below are final.
    ASSERT_TRUE(waitUntil([this] { return section()->findChild<QWidget *>(QStringLiteral("pkg-space-empty")); }));
    EXPECT_EQ(filesInDir(), QStringList {QStringLiteral("tolvane-backup-notes.txt")});
    EXPECT_EQ(toasts.messages(), QStringList {QStringLiteral("已清理 3 个安装包，释放 30.0MB")});
    EXPECT_EQ(toasts.shown().last().icon, QStringLiteral("cleaning_services"));

    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_EQ(value("pkg-space-cache"), QStringLiteral("无安装包缓存"));
    EXPECT_EQ(value("pkg-space-empty"), QStringLiteral("空间清爽"));
    EXPECT_EQ(row(QStringLiteral("pkg-space-empty"))->title(), QStringLiteral("暂无下载的安装包"));
    EXPECT_EQ(version(), QStringLiteral("v2.2.47"));
    SettingRow *cleanAll = row(QStringLiteral("pkg-space-clean-all"));
    EXPECT_EQ(cleanAll->title(), QStringLiteral("清理全部安装包"));
    EXPECT_EQ(cleanAll->value(), QStringLiteral("无可清理"));
    EXPECT_FALSE(cleanAll->isEnabled());
    tapCleanAll();
    // Nothing marks the absence of a dialog, so the test gives one a moment to appear before it
    // checks that none did.
    QTest::qWait(50);
    EXPECT_EQ(dialogButton("pkg-space-confirm-delete"), nullptr) << "nothing to clean asks nothing";
    testsupport::saveScreenshot(root.get(), QStringLiteral("pkg_space_section_empty"));
}

TEST_F(PkgSpaceSectionTest, ShowsCountingUntilTheFirstScanEnds)
{
    std::vector<state::Override> overrides;
    overrides.push_back(engineContextProvider.overrideWithValue(ui::EngineContext {&messenger, &registry, nullptr}));
    state::ProviderScope scope(std::move(overrides));
    // The lookup waits until the test lets it go, and then finds no folder.
    auto gate = std::make_shared<QSemaphore>();
    // The semaphore starts at zero, so the lookup blocks until release(). It must not run on the
    // test's thread before that, since this is the thread that releases it. The lambda holds its
    // own share of the gate, which keeps the semaphore alive for as long as the service keeps the
    // lookup.
    auto *section = new PkgSpaceSection(PkgSpaceService([gate] {
        gate->acquire();
        return QString();
    }));
    scope.setContent(section);
    // Read straight after setContent, without running the event loop, so the loading state has to
    // be there from the start and not after a first turn.
    EXPECT_TRUE(section->isLoading());
    EXPECT_EQ(section->findChild<SettingRow *>(QStringLiteral("pkg-space-cache"))->value(), QStringLiteral("统计中…"));
    EXPECT_EQ(section->findChild<QWidget *>(QStringLiteral("pkg-space-empty")), nullptr);
    // The checks above are EXPECT and not ASSERT, so one that fails still lets the test get here
    // and free the waiting lookup.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->findChild<SettingRow *>(QStringLiteral("pkg-space-cache"))->value(), QStringLiteral("无安装包缓存"));
    EXPECT_NE(section->findChild<QWidget *>(QStringLiteral("pkg-space-empty")), nullptr)
        << "an unavailable folder is an empty cache";
}

} // namespace
