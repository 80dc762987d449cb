// The profile page, view and editor and the avatar flow over memory preferences and a real
// database: the card for a guest and a user, the rows, the view's blocks, the editor's work list,
// what a save stores (and, for users only, the synchronised row and its push), the avatar change
// and the viewer.
#include "modules_fixture.h"

#include "core/logic/profile/user_profile_kv.h"
#include "design_system/components/app_text.h"
#include "pages/modules/module_widgets.h"
#include "pages/profile/avatar_change.h"
#include "pages/profile/profile_edit_page.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_view_page.h"
#include "pages/settings/setting_row.h"

#include "support/gestures.h"

#include <QBuffer>
#include <QPlainTextEdit>

using namespace modtest;

namespace {

// Adds profile lookups and shortcuts to the shared fixture. Widgets are looked up by key each time
// instead of being kept in members, because the tests push, pop and rebuild pages between checks.
struct ProfileScreens : ModulesFixture
{
    // A key with no widget gives the same empty string as a label without text, so comparing with
    // a non-empty text also proves that the label exists.
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QString();
    }
    // Reads the résumé back from the preferences and not from the provider state, so a check on it
    // covers what was really persisted.
    std::optional<ProfileResume> storedResume()
    {
        return AuthController::profileResumeFromPrefs(&prefs);
    }
    // Goes through the controller as a real save does and waits for its task to end, so a page
    // pushed afterwards finds the résumé stored. The name becomes 张三 each time, whatever it was
    // before.
    void storeResume(const ProfileResume &r)
    {
        testsupport::await(auth().updateFullProfile(QStringLiteral("张三"), QString(), QString(), r));
        settle();
    }
    // Gives the editor found under the scope, or null when the route brought none up.
    ProfileEditPage *openEditor()
    {
        push(QStringLiteral("/profile-edit"));
        return scope->findChild<ProfileEditPage *>();
    }
    QString jpegBase64()
    {
        QImage img(32, 32, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return QString::fromLatin1(bytes.toBase64());
    }
    QWidget *page() const { return nav->currentPage(); }
};

} // namespace

TEST_F(ProfileScreens, CardForGuestAndUserAndThePageRows)
{
    start();
    enterGuest();
    // Here the card stands alone and the user is a guest, and it must offer no settings button.
    // Inside ProfilePage, for a signed-in user, the button must be shown.
    auto *card = new ProfileUserCard;
    nav->push(card, {QStringLiteral("/card"), {}});
    settle();
    EXPECT_TRUE(shown(QStringLiteral("profile-guest-tag")));
    // Only the ending is fixed, so other text may come before 游客. The signed-in subtitle below
    // must match as a whole.
    EXPECT_TRUE(textOf(QStringLiteral("profile-card-subtitle")).endsWith(QStringLiteral("游客")));
    EXPECT_FALSE(card->hasSettingsButton());
    // A null lookup is stricter than "not shown": the button must not exist at all, not even
    // hidden.
    EXPECT_EQ(find(QStringLiteral("profile-settings-button")), nullptr);
    // The guest card uses the same keys as the card inside ProfilePage, so it has to go before the
    // user's card is looked up.
    nav->pop();
    settle();

    signIn();
    auto *profile = new ProfilePage;
    nav->push(profile, {QStringLiteral("/profile"), {}});
    settle();
    EXPECT_FALSE(shown(QStringLiteral("profile-guest-tag")));
    EXPECT_EQ(textOf(QStringLiteral("profile-card-subtitle")), QStringLiteral("负责人"));
    EXPECT_TRUE(shown(QStringLiteral("profile-settings-button")));
    EXPECT_EQ(find(QStringLiteral("profile-pill-local"))->accessibleName(), QStringLiteral("本地库"));
    EXPECT_EQ(find(QStringLiteral("profile-pill-sync"))->accessibleName(), QStringLiteral("多端同步：已就绪"));
    // Pairs the key of an entry with the route its tap must open. The archive and the avatar
    // entries both lead to /profile-view.
    struct Case
    {
        QString key;
        QString route;
    } rows[] = {
        {QStringLiteral("profile-cabinet-entry"), QStringLiteral("/cabinet")},
        {QStringLiteral("profile-knowledge-entry"), QStringLiteral("/knowledge")},
        {QStringLiteral("profile-recycle-bin-entry"), QStringLiteral("/recycle-bin")},
        {QStringLiteral("profile-row-stats"), QStringLiteral("/stats")},
        {QStringLiteral("profile-row-settings"), QStringLiteral("/settings")},
        {QStringLiteral("profile-archive-entry"), QStringLiteral("/profile-view")},
        {QStringLiteral("profile-avatar-entry"), QStringLiteral("/profile-view")},
    };
    // Each opened page is popped again so that the next click lands on the profile page. The route
    // may change only after the click has returned, hence the wait; the key in the message tells
    // which entry failed.
    for (const Case &c : rows) {
        click(c.key);
        EXPECT_TRUE(testsupport::waitUntil([&] { return nav->currentRouteName() == c.route; })) << c.key.toStdString();
        nav->pop();
        settle();
    }
    // The knowledge entry must be marked as the last row although the table above lists others
    // after it: the order of the table says nothing about the layout of the page.
    EXPECT_TRUE(find<SettingRow>(QStringLiteral("profile-knowledge-entry"))->isLast());
}

// Opens the view once with no résumé and once with a stored one. The blocks must follow the data:
// the empty hint gives way to the information, bio and work blocks.
TEST_F(ProfileScreens, ViewBlocks)
{
    start();
    signIn();
    push(QStringLiteral("/profile-view"));
    EXPECT_TRUE(shown(QStringLiteral("profile-view-empty")));
    EXPECT_FALSE(shown(QStringLiteral("profile-view-info")));
    // The page is closed before the résumé is stored and pushed anew afterwards, so what is
    // checked is what the view reads on opening, not a live update.
    nav->pop();

    ProfileResume r;
    r.phone = QStringLiteral("13800000000");
    r.bio = QStringLiteral("负责综合文字");
    // A record is start, end, organisation and title. An empty end means the job still goes on, so
    // the first one reads "2019-07 — 至今".
    r.works = {{QStringLiteral("2019-07"), QString(), QStringLiteral("党政办"), QStringLiteral("科员")},
        {QStringLiteral("2016-03"), QStringLiteral("2019-06"), QStringLiteral("东镇"), QString()},
        {QStringLiteral("2014-09"), QStringLiteral("2016-02"), QStringLiteral("西镇"), QString()}};
    storeResume(r);
    push(QStringLiteral("/profile-view"));
    EXPECT_FALSE(shown(QStringLiteral("profile-view-empty")));
    EXPECT_TRUE(shown(QStringLiteral("profile-view-info")));
    EXPECT_TRUE(shown(QStringLiteral("profile-view-info-4"))); // 联系方式 alone
    // The number in the key belongs to the field, not to its position among the shown ones: the
    // phone keeps 4 even when it is alone, and the unfilled field 0 gets no widget.
    EXPECT_EQ(find(QStringLiteral("profile-view-info-0")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("profile-view-bio-text")), QStringLiteral("负责综合文字"));
    EXPECT_TRUE(shown(QStringLiteral("profile-view-works")));
    EXPECT_EQ(find<ModuleTagPill>(QStringLiteral("profile-view-work-period-0"))->text(), QStringLiteral("2019-07 — 至今"));
    // A missing start becomes a dash and a missing end becomes 至今. With neither, the first dash is
    // the start and the second one the separator.
    EXPECT_EQ(workPeriodText({QString(), QString(), QStringLiteral("x"), QString()}), QStringLiteral("— — 至今"));
}

// One list runs through all the steps, so each index depends on the step before. By organisation
// it goes 党政办, 东镇; then blank, 党政办, 东镇; then 党政办, 东镇政府; then 东镇政府, 党政办; and at the end 东镇政府 alone.
TEST_F(ProfileScreens, EditorWorkListOperations)
{
    start();
    enterGuest();
    ProfileResume r;
    // Stored oldest first on purpose, so that the order seen after opening can only come from the
    // editor's sorting.
    r.works = {{QStringLiteral("2016-03"), QString(), QStringLiteral("东镇"), QString()},
        {QStringLiteral("2019-07"), QString(), QStringLiteral("党政办"), QString()}};
    storeResume(r);
    ProfileEditPage *e = openEditor();
    ASSERT_NE(e, nullptr);
    // Sorted newest first at open.
    EXPECT_EQ(e->works()[0].org, QStringLiteral("党政办"));
    EXPECT_FALSE(e->editingIndex());

    e->expandWork(1);
    type(QStringLiteral("profile-edit-w-title"), QStringLiteral(" 科员 "));
    e->addWork(); // commits the open record, trimmed, and opens a blank one on top
    settle();
    EXPECT_EQ(e->works().size(), 3);
    // The edited record was at 1 and is now at 2, because the blank one went in at 0.
    EXPECT_EQ(e->works()[2].title, QStringLiteral("科员"));
    EXPECT_EQ(e->editingIndex(), std::optional<int>(0));
    EXPECT_FALSE(find(QStringLiteral("profile-edit-work-up"))->isEnabled());
    // Deleting a record above the open one keeps it open.
    e->expandWork(2);
    // This text is still only in the field when the record above is deleted, so the deletion must
    // not reload the form from the list.
    type(QStringLiteral("profile-edit-w-org"), QStringLiteral("东镇政府"));
    e->deleteWork(0);
    settle();
    // The open record slides from 2 to 1 when record 0 goes. That is the last place in a list of
    // two, so the down button must be off.
    EXPECT_EQ(e->editingIndex(), std::optional<int>(1));
    EXPECT_FALSE(find(QStringLiteral("profile-edit-work-down"))->isEnabled());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("profile-edit-w-org"))->text(), QStringLiteral("东镇政府"));
    // Moving commits and closes; deleting the open record drops its edits.
    e->moveWork(1, -1);
    settle();
    // The step of -1 takes the record from 1 to 0. Its new organisation reaches the list through
    // the commit that the move makes.
    EXPECT_EQ(e->works()[0].org, QStringLiteral("东镇政府"));
    EXPECT_FALSE(e->editingIndex());
    e->expandWork(1);
    type(QStringLiteral("profile-edit-w-org"), QStringLiteral("丢弃"));
    e->deleteWork(1);
    settle();
    EXPECT_EQ(e->works().size(), 1);
    EXPECT_FALSE(e->editingIndex());

    // Chips: the one equal to the text is left out; a tap puts exactly its text in.
    type(QStringLiteral("profile-edit-political"), QStringLiteral("群众"));
    // A chip's key ends with the chip's own text, which lets the test ask for the very chip that
    // must be missing.
    EXPECT_EQ(find(QStringLiteral("profile-edit-political-chip-群众")), nullptr);
    click(QStringLiteral("profile-edit-political-chip-中共党员"));
    settle();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("profile-edit-political"))->text(), QStringLiteral("中共党员"));
    // A blank name disables the save.
    type(QStringLiteral("profile-edit-name"), QStringLiteral("   "));
    // Three spaces instead of an empty text: the button has to judge the trimmed name.
    EXPECT_FALSE(find(QStringLiteral("profile-edit-save"))->isEnabled());
}

// Saving keeps what the user typed (trimmed), drops a record with only an end, and writes the
// synchronised row and asks for its push only for a signed-in user; saving everything blank removes
// the résumé.
class ProfileSave : public ProfileScreens, public ::testing::WithParamInterface<bool>
{
};

// Runs once as a guest and once signed in. The row and the push are compared with the parameter
// itself, so the guest run proves that both are absent, not merely that nothing failed.
TEST_P(ProfileSave, StoresAndPushesOnlyForUsers)
{
    const bool user = GetParam();
    start();
    if (user)
        signIn();
    else
        enterGuest();
    ProfileEditPage *e = openEditor();
    type(QStringLiteral("profile-edit-name"), QStringLiteral("  李四  "));
    type(QStringLiteral("profile-edit-phone"), QStringLiteral(" 139 "));
    e->addWork();
    settle();
    // Only the end is filled in. Such a record is dropped in silence, while one with a title but
    // no start is refused in the test further down.
    type(QStringLiteral("profile-edit-w-to"), QStringLiteral("2020-01"));
    // Tapping twice quickly saves once.
    QWidget *save = find(QStringLiteral("profile-edit-save"));
    testsupport::doubleTap(save, save->rect().center(), &clock);
    ASSERT_TRUE(waitToast(QStringLiteral("档案已保存")));
    settle();
    // The wait above is satisfied by the first toast; only the count taken after settling would
    // show a second save.
    EXPECT_EQ(toasts.messages().count(QStringLiteral("档案已保存")), 1);
    EXPECT_EQ(container().read(authStateProvider).name, QStringLiteral("李四"));
    const std::optional<ProfileResume> stored = storedResume();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->phone, QStringLiteral("139"));
    EXPECT_TRUE(stored->works.isEmpty());
    const std::optional<QString> row = testsupport::await(dao().getSetting(QStringLiteral("sync_kv_user_profile")));
    EXPECT_EQ(row.has_value(), user);
    EXPECT_EQ(pushes->items.contains(QStringLiteral("user_profile")), user);

    // The phone was the only résumé field left after the first save, so clearing it leaves the
    // résumé blank. The name stays and is no part of it.
    openEditor();
    type(QStringLiteral("profile-edit-phone"), QString());
    click(QStringLiteral("profile-edit-save"));
    // The first save's toast has the same text and is still in the list, so the wait has to be for
    // the second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.messages().count(QStringLiteral("档案已保存")) == 2; }));
    // Nothing stored and a stored résumé without content both count as removed.
    EXPECT_FALSE(storedResume() && !storedResume()->isEmpty());
    push(QStringLiteral("/profile-view"));
    EXPECT_TRUE(shown(QStringLiteral("profile-view-empty")));
}

INSTANTIATE_TEST_SUITE_P(GuestAndUser, ProfileSave, ::testing::Bool());

// A title is enough to make the record worth keeping, so the missing start and organisation must
// stop the save. The message counts from one: index 0 is reported as 第 1 段.
TEST_F(ProfileScreens, AKeptRecordWithoutStartOrOrganisationIsRefused)
{
    start();
    enterGuest();
    ProfileEditPage *e = openEditor();
    e->addWork();
    settle();
    type(QStringLiteral("profile-edit-w-title"), QStringLiteral("科员"));
    click(QStringLiteral("profile-edit-save"));
    ASSERT_TRUE(waitToast(QStringLiteral("第 1 段经历请填写起始年月和单位")));
    // After the refusal the record is open, the page is still there and the saving state is over,
    // so the user can correct the record and save again.
    EXPECT_EQ(e->editingIndex(), std::optional<int>(0));
    EXPECT_FALSE(e->isSaving());
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("/profile-edit"));
}

TEST_F(ProfileScreens, AvatarChangeAndViewer)
{
    start();
    signIn();
    push(QStringLiteral("/profile-view"));
    // No avatar: the viewer shows the placeholder.
    dialogs->openForReal(QStringLiteral("avatar-viewer"), nav);
    // The viewer is opened for real on the navigator, so its page can be found under the scope,
    // while the pick sheet below is only answered by script.
    click(QStringLiteral("profile-view-avatar"));
    auto *viewer = scope->findChild<AvatarViewerPage *>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->showsPicture());
    // The change from the viewer: the sheet offers only the file picker.
    dialogs->answerDialog(QStringLiteral("avatar-pick-sheet"), QStringLiteral("gallery"));
    // The file has to be queued before the click, because the flow started by the click takes
    // first the sheet's answer and then the picker's.
    files->answers.enqueue({imageFile(QStringLiteral("face.png"))});
    click(QStringLiteral("avatar-viewer-change"));
    ASSERT_TRUE(waitToast(QStringLiteral("头像已更新")));
    // The pointer is still the viewer opened before the change, so the picture must appear in
    // place, without reopening.
    EXPECT_TRUE(viewer->showsPicture());
    EXPECT_FALSE(container().read(authStateProvider).avatar.isEmpty());
    EXPECT_TRUE(pushes->items.contains(QStringLiteral("user_profile")));
    EXPECT_TRUE(testsupport::await(dao().getSetting(QStringLiteral("sync_kv_user_profile"))).has_value());
    click(QStringLiteral("avatar-viewer-page"));
    // The viewer has to be really gone here; the check after the long press would otherwise find
    // this one.
    EXPECT_TRUE(testsupport::waitUntil([this] { return scope->findChild<AvatarViewerPage *>() == nullptr; }));

    // A long press on the header's avatar opens the sheet; cancelling changes nothing.
    const QString before = container().read(authStateProvider).avatar;
    // An invalid QVariant is the answer of a sheet that was closed without a choice.
    dialogs->answerDialog(QStringLiteral("avatar-pick-sheet"), QVariant());
    testsupport::longPress(find(QStringLiteral("profile-view-avatar")), QPoint(20, 20), &clock);
    settle();
    // An unchanged avatar alone would also pass if the press had done nothing, so the request for
    // the sheet is checked as well.
    EXPECT_EQ(dialogs->requests().last().name, QStringLiteral("avatar-pick-sheet"));
    EXPECT_EQ(container().read(authStateProvider).avatar, before);
    EXPECT_EQ(scope->findChild<AvatarViewerPage *>(), nullptr); // the long press was no tap

    // A failing pick says so and stores nothing.
    dialogs->answerDialog(QStringLiteral("avatar-pick-sheet"), QStringLiteral("gallery"));
    // The picker itself succeeds; it is the path that leads to no file, so the failure comes after
    // the choice.
    files->answers.enqueue({QStringLiteral("/nonexistent/face.png")});
    testsupport::longPress(find(QStringLiteral("profile-view-avatar")), QPoint(20, 20), &clock);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return toasts.messages().contains(QStringLiteral("选择图片失败")) || dialogs->pendingAnswers() == 0;
    }));
    EXPECT_EQ(container().read(authStateProvider).avatar, before);
    // The id checked below is the same value that the scripted sheet answers with.
    EXPECT_EQ(avatarSources().size(), 1);
    EXPECT_EQ(avatarSources()[0].id, QStringLiteral("gallery"));
}
