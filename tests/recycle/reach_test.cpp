// The real root reaches both pages through the app's own navigation: the desktop settings pane's
// recycle-bin entry opens the bin, and the phone shell's share-in banner opens the staging page.
#include "app/root_fixture.h"

#include "core/files/owned_folders.h"
#include "core/logic/cabinet/share_in.h"
#include "pages/recycle/recycle_bin_page.h"
#include "pages/share_in/share_in_page.h"
#include "providers/share_in_providers.h"

#include <QDir>

using rootfixture::RootFixture;
using testsupport::waitUntil;

namespace {

// Both tests act through the running app: start at a window size, sign in, wait for the home gate,
// then tap widgets by object name. The helpers look only at visible widgets, so a hidden one with
// the same name is never tapped.
struct Reach : RootFixture
{
    QWidget *visible(const QString &key) const
    {
        for (QWidget *w : app->findChildren<QWidget *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    bool tapVisible(const QString &key)
    {
        // Pages build after navigation, so the widget is waited for first. The wait yields only a
        // bool, hence the second look-up for the pointer.
        if (!waitUntil([&] { return visible(key) != nullptr; }))
            return false;
        QWidget *w = visible(key);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
        return true;
    }
};

} // namespace

TEST_F(Reach, TheDesktopSettingsRecycleEntryOpensTheBin)
{
    start(QSize(1280, 800));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return gateShowsHome(); }));
    ASSERT_TRUE(tapVisible(QStringLiteral("side-account-gear")));
    ASSERT_TRUE(tapVisible(QStringLiteral("settings-group-data")));
    ASSERT_TRUE(tapVisible(QStringLiteral("settings-recycle-bin-entry")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RecycleBinPage *>(nav()->currentPage()) != nullptr; }));
    EXPECT_EQ(nav()->currentRouteName(), QStringLiteral("/recycle-bin"));
}

TEST_F(Reach, ThePhoneShareInBannerOpensTheStagingPage)
{
    start(QSize(390, 844));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return gateShowsHome(); }));
    // Opening a file for writing does not create its folder, so the folder must exist first.
    QDir().mkpath(ownedfs::shareInDir());
    ShareInItem item;
    item.id = QStringLiteral("in1");
    item.name = QStringLiteral("通知.pdf");
    item.path = QDir(ownedfs::shareInDir()).filePath(QStringLiteral("in1.pdf"));
    // Matches the three bytes of "pdf" written below.
    item.size = 3;
    QFile f(item.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    f.close();
    testsupport::await(prefs.setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems({item})));
    // The items were stored straight into the preferences after the app had started, so the
    // provider is told to read them again before the banner is looked for.
    container().read(shareInProvider.notifier()).reload();
    ASSERT_TRUE(tapVisible(QStringLiteral("share-in-banner")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ShareInPage *>(nav()->currentPage()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return visible(QStringLiteral("share-in-attach-in1")) != nullptr; }));
}
