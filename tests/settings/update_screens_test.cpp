// The update screens against a loopback download host: the check row's values, the manual check's
// three outcomes, the dialog's downloading form and its background download, the ready prompt,
// an installation without a host handler, and the two once-only prompts on the manual clock.
#include "settings_fixture.h"

#include "core/update/download_host.h"
#include "pages/settings/update_dialog.h"
#include "pages/settings/update_section.h"
#include "providers/update_providers.h"

#include "support/package_zip.h"
#include "support/task_probe.h"

using namespace settingstest;
using testsupport::waitUntil;

namespace {

// Checks how a published build becomes a row value, a dialog, a download and a prompt. The
// manifest made here is the common input: the row test and the start-up test put it into a state
// by hand, while the others serve it with its package from the loopback server and let the
// providers fetch it. The installed build is 107, so 108 counts as new. The prompts remember what
// they announced in the preferences, so the order of calls within a test decides whether a later
// one may still show.
UpdateManifest manifestOf(qint64 build, QString version = QStringLiteral("2.2.48"))
{
    UpdateManifest m;
    m.version = version;
    m.build = build;
    m.publishedAt = QStringLiteral("2026-03-09");
    m.notes = {QStringLiteral("新增：值班带班"), QStringLiteral("修复：若干问题")};
    return m;
}

TEST(UpdateRowValue, FollowsTheCheckAndTheDownloadOfTheSameBuild)
{
    const UpdateManifest m = manifestOf(108);
    UpdateCheckState available;
    available.phase = UpdateCheckPhase::available;
    available.manifest = m;
    // The build defaults to that of the available manifest; passing another one gives a download
    // that belongs to a different release.
    auto download = [&](PredownloadPhase phase, qint64 received, std::optional<qint64> total, qint64 build = 108) {
        PredownloadState s;
        s.phase = phase;
        s.manifest = manifestOf(build);
        s.receivedBytes = received;
        s.totalBytes = total;
        return s;
    };
    UpdateCheckState checking;
    checking.phase = UpdateCheckPhase::checking;
    // 37 of 100 bytes gives "37%", while an unknown total cannot give a percentage and reads 准备中.
    // A finished download of build 109 adds nothing to the row for 108, so a package is never
    // called ready for the wrong build.
    struct Case
    {
        UpdateCheckState check;
        PredownloadState download;
        const char *value;
    } cases[] = {
        {checking, {}, "正在检查…"},
        {available, {}, "发现新版 v2.2.48"},
        {available, download(PredownloadPhase::downloading, 37, 100), "发现新版 v2.2.48 · 37%"},
        {available, download(PredownloadPhase::downloading, 0, std::nullopt), "发现新版 v2.2.48 · 准备中"},
        {available, download(PredownloadPhase::ready, 100, 100), "发现新版 v2.2.48 · 已就绪"},
        {available, download(PredownloadPhase::failed, 0, 100), "发现新版 v2.2.48 · 预下载失败"},
        {available, download(PredownloadPhase::ready, 100, 100, 109), "发现新版 v2.2.48"},
        {UpdateCheckState {}, {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateRowValue(c.check, c.download), QString::fromUtf8(c.value)) << c.value;
}

// Adds a download host that points at the loopback server. It is a member, so it is set up after
// the server in the base and released before it, and covers the whole test.
struct UpdateScreensTest : SettingsFixture
{
    std::unique_ptr<ScopedDownloadBaseUrlForTesting> host
        = std::make_unique<ScopedDownloadBaseUrlForTesting>(server.baseUrl().toString());

    // Serves the bytes under a path made from the build, then a manifest that names that path for
    // both platforms. With goodDigest false the digest has the right length but does not match the
    // bytes, so the download arrives and fails its check. The manifest path is fixed, so a later
    // call takes the place of an earlier one. The body in how is overwritten; its other fields are
    // kept.
    UpdateManifest publish(qint64 build, const QByteArray &bytes, bool goodDigest = true, testsupport::ServedFile how = {})
    {
        UpdateManifest m = manifestOf(build);
        const QString path = QStringLiteral("/downloads/tolvane-%1.zip").arg(build);
        how.body = bytes;
        server.serveFile(path, how);
        m.mac = path;
        m.apk = path;
        m.macSha256 = goodDigest ? testsupport::sha256Hex(bytes) : QString(64, QLatin1Char('0'));
        m.apkSha256 = m.macSha256;
        server.serveFile(QStringLiteral("/downloads/manifest.json"),
            testsupport::ServedFile {m.toJson().dump().c_str(), "application/json"});
        return m;
    }
    QString mainLabel() const
    {
        auto *b = find<QAbstractButton>(QStringLiteral("update_dialog_main_btn"));
        return b ? b->text() : QStringLiteral("<none>");
    }
    QWidget *checkRow() const { return find(QStringLiteral("settings_check_update_row")); }
    void openUpdatePage()
    {
        openSettings();
        tap(QStringLiteral("settings-group-update"));
        ASSERT_TRUE(waitFor(QStringLiteral("settings_check_update_row")));
    }
    bool notice() { return container().read(updateCheckProvider).showsNotice(); }
};

TEST_F(UpdateScreensTest, AManualCheckFailsFindsNothingNewOrOpensTheDialogAtOnce)
{
    // The fault is in place before the page opens and stays until clearFaults, so no check can get
    // through early.
    server.failWith(QStringLiteral("/downloads/manifest.json"), 503);
    openUpdatePage();
    shot(QStringLiteral("settings-update-section"));
    tap(QStringLiteral("settings_check_update_row"));
    ASSERT_TRUE(waitToast(QStringLiteral("检查失败，请检查网络后重试")));
    // The name is the title, a comma and the row's value; after a failure the value is empty, so
    // it ends at the comma.
    EXPECT_EQ(checkRow()->accessibleName(), QStringLiteral("检查更新，"));
    server.clearFaults();
    // This manifest says version 2.2.48 but build 107, the installed one. That it counts as
    // nothing new shows that the build decides, not the version text, and the toast names the
    // installed version.
    publish(107, QByteArray("same build"));
    tap(QStringLiteral("settings_check_update_row"));
    ASSERT_TRUE(waitToast(QStringLiteral("已是最新版本 v2.2.47 (107)")));
    publish(108, QByteArray("newer build"));
    tap(QStringLiteral("settings_check_update_row"));
    ASSERT_TRUE(waitFor(QStringLiteral("update-dialog-content")));
    EXPECT_EQ(find<AppText>(QStringLiteral("update_dialog_title"))->text(), QStringLiteral("发现新版本 v2.2.48"));
    EXPECT_TRUE(isUpdateDialogOpen());
    EXPECT_FALSE(notice()) << "the check dismissed the notice, so the row is not highlighted";
    EXPECT_FALSE(has(QStringLiteral("settings_update_prominent_chip")));
    EXPECT_EQ(mainLabel(), QStringLiteral("下载并安装"));
    shot(QStringLiteral("settings-update-dialog"));
    tap(QStringLiteral("update_dialog_later_btn"));
    ASSERT_TRUE(waitGone(QStringLiteral("update-dialog-content")));
    EXPECT_FALSE(isUpdateDialogOpen());
    // The start-up prompt writes this key; leaving it unset here means that a manual check does
    // not use up that prompt.
    EXPECT_FALSE(prefs.containsKey(QString::fromLatin1(kAutoPromptedVersionKey))) << "a manual check records nothing";
}

TEST_F(UpdateScreensTest, TheHighlightedRowAndTheDownloadingFormThenABackgroundFailure)
{
    // The body field is left empty because publish fills it in. The wrong digest lets the download
    // run and show its progress first, and then causes the background failure awaited at the end.
    const UpdateManifest m = publish(108, QByteArray(256 * 1024, 'z'), false, testsupport::ServedFile {{}, "application/zip", true, 16 * 1024, 40});
    openUpdatePage();
    testsupport::await(container().read(updateCheckProvider.notifier()).checkNow(container().read(appUpdaterProvider)));
    // A check that found it without the dialog (the silent one) leaves the notice up.
    auto &check = container().read(updateCheckProvider.notifier());
    // checkNow has dismissed the notice, and the false in the last place brings it back, which the
    // highlighted chip needs.
    check.state = container().read(updateCheckProvider).copyWith(std::nullopt, std::nullopt, std::nullopt, false);
    settle();
    ASSERT_TRUE(waitFor(QStringLiteral("settings_update_prominent_chip")));
    shot(QStringLiteral("settings-update-section-highlighted"));
    // Spawned and not awaited, because the test has to go on and press buttons while the dialog is
    // open.
    async::spawn(showUpdateDialog(nav()->currentPage(), m), QStringLiteral("[test]"));
    ASSERT_TRUE(waitFor(QStringLiteral("update_dialog_main_btn")));
    tap(QStringLiteral("update_dialog_main_btn"));
    ASSERT_TRUE(waitFor(QStringLiteral("update_dialog_background_btn")));
    EXPECT_TRUE(has(QStringLiteral("update_dialog_cancel_btn")));
    EXPECT_TRUE(mainLabel().startsWith(QStringLiteral("下载中"))) << mainLabel().toStdString();
    EXPECT_FALSE(enabled(QStringLiteral("update_dialog_main_btn")));
    // The label may start without a percentage, so the test waits for one before taking the
    // picture.
    ASSERT_TRUE(waitUntil([&] { return mainLabel().endsWith(QLatin1Char('%')); })) << mainLabel().toStdString();
    shot(QStringLiteral("settings-update-dialog-downloading"));
    tap(QStringLiteral("update_dialog_background_btn"));
    ASSERT_TRUE(waitGone(QStringLiteral("update-dialog-content")));
    // The longer limit leaves room for the whole transfer, as the digest can be compared only
    // after the last byte.
    ASSERT_TRUE(waitToast(QStringLiteral("后台下载失败，可稍后在「版本与更新」重试"), 15000)) << "the digest does not match";
    ASSERT_TRUE(waitUntil([&] {
        return checkRow() && checkRow()->accessibleName() == QStringLiteral("检查更新，发现新版 v2.2.48 · 预下载失败");
    }));
}

TEST_F(UpdateScreensTest, AReadyPackageIsAnnouncedOncePerBuildAndAnInstallWithoutAHandlerFallsBackToTheBrowser)
{
    const UpdateManifest m = publish(108, QByteArray("verified package"));
    openSettings();
    // The wrapper has to be on screen before the download begins, since it is what opens the
    // dialog when the package becomes ready; no button is tapped for it.
    auto *wrapped = new UpdateReadyAutoPrompt(new QWidget);
    async::spawn(nav()->push(wrapped), QStringLiteral("[test]"));
    settle();
    testsupport::await(container().read(predownloadProvider.notifier()).maybeStart(m));
    ASSERT_TRUE(waitFor(QStringLiteral("update-dialog-content"))) << "the ready prompt opens the dialog";
    EXPECT_EQ(mainLabel(), QStringLiteral("立即更新并重启"));
    // The build is already stored while the dialog is still open, so the prompt counts as used
    // however the dialog is closed.
    EXPECT_EQ(prefs.getInt(QString::fromLatin1(kAutoPromptedBuildKey)), 108);
    shot(QStringLiteral("settings-update-dialog-ready"));
    EXPECT_FALSE(tryShowReadyAutoPrompt(&container(), wrapped, m)) << "not while a dialog is open";

    tap(QStringLiteral("update_dialog_main_btn"));
    // Installing is tried first and announced; only when no host handler takes it does the second
    // toast appear and the package link go to the launcher.
    ASSERT_TRUE(waitToast(QStringLiteral("正在安装更新并重启…")));
    ASSERT_TRUE(waitToast(QStringLiteral("当前构建不支持自动更新，请手动下载安装包，已为你打开浏览器手动下载")));
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_TRUE(launcher->launched.last().toString().endsWith(QStringLiteral("/downloads/tolvane-108.zip")));
    // Waiting for the dialog to close matters for the last check: with no dialog in the way, the
    // refusal there must come from the stored build number.
    ASSERT_TRUE(waitUntil([] { return !isUpdateDialogOpen(); }));
    EXPECT_FALSE(tryShowReadyAutoPrompt(&container(), wrapped, m)) << "the same build is never announced again";
}

TEST_F(UpdateScreensTest, TheStartupPromptRecordsTheVersionBeforeItsWaitAndPromptsOncePerVersion)
{
    // Only the root is started, with no sign-in or settings page, as the prompt function is called
    // directly with its state and callback.
    boot();
    UpdateCheckState available;
    available.phase = UpdateCheckPhase::available;
    available.manifest = manifestOf(108);
    QList<UpdateManifest> shown;
    // The callback only notes the manifest and returns at once, so any delay seen below is the
    // prompt's own.
    StartupUpdateHooks::PromptCallback show = [&shown](UpdateManifest m) -> QCoro::Task<> {
        shown << m;
        co_return;
    };
    // The probe holds the running task, so the test can look at it halfway through its wait.
    testsupport::TaskProbe<bool> first(maybeStartupUpdatePrompt(&prefs, available, show));
    settle();
    // The clock has not moved yet, so the version is written before the wait; a second call during
    // the wait would already find it.
    EXPECT_EQ(prefs.getString(QString::fromLatin1(kAutoPromptedVersionKey)), QStringLiteral("2.2.48"));
    // The wait is 1500 ms: at 1499 the task is still pending, and one more millisecond finishes
    // it.
    clock.advance(1499);
    settle();
    EXPECT_FALSE(first.done());
    clock.advance(1);
    ASSERT_TRUE(first.waitDone());
    EXPECT_TRUE(first.value());
    EXPECT_EQ(shown.size(), 1);

    // The clock is not advanced for this call or the next, so both must give up before reaching
    // the wait: this one because 2.2.48 is recorded, the next because its state holds no available
    // update.
    testsupport::TaskProbe<bool> again(maybeStartupUpdatePrompt(&prefs, available, show));
    ASSERT_TRUE(again.waitDone());
    EXPECT_FALSE(again.value()) << "the same version is announced once";
    testsupport::TaskProbe<bool> nothing(maybeStartupUpdatePrompt(&prefs, UpdateCheckState {}, show));
    ASSERT_TRUE(nothing.waitDone());
    EXPECT_FALSE(nothing.value());
    // A different version opens the prompt again, after the same 1500 ms, and brings the count of
    // shown manifests to two.
    available.manifest = manifestOf(109, QStringLiteral("2.2.49"));
    testsupport::TaskProbe<bool> newer(maybeStartupUpdatePrompt(&prefs, available, show));
    settle();
    clock.advance(1500);
    ASSERT_TRUE(newer.waitDone());
    EXPECT_TRUE(newer.value());
    EXPECT_EQ(shown.size(), 2);
}

} // namespace
