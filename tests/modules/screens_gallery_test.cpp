// Pictures of the module and profile screens, desktop 1280×800 and phone 390×844, light and dark.
#include "modules_fixture.h"

#include "pages/modules/module_detail.h"
#include "pages/modules/module_edit_sheet.h"
#include "pages/modules/module_list.h"
#include "pages/profile/avatar_change.h"
#include "pages/profile/profile_edit_page.h"
#include "pages/profile/profile_page.h"

#include <QVBoxLayout>


using namespace modtest;

namespace {

// The parameter is the window size and whether the theme is dark. The tests take pictures and
// assert only that a screen is ready for one.
struct Gallery : ModulesFixture, ::testing::WithParamInterface<std::tuple<QSize, bool>>
{
    // Keeps the pictures of the runs apart: 390×844 in dark gives "_390x844_dark".
    QString suffix() const
    {
        const auto [size, dark] = GetParam();
        return QStringLiteral("_%1x%2_%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
    }
    // The records go from fully filled to bare, the third meeting having no form data at all, so
    // one list picture shows rows of different content.
    void seed()
    {
        addRecord(WorkModule::meeting, QStringLiteral("主任办公会"), at(2026, 3, 5, 9),
            QStringLiteral(R"({"title":"主任办公会","sendTo":"各科室","receiver":"班子成员","place":"三楼会议室","remark":"带上季度材料"})"));
        addRecord(WorkModule::meeting, QStringLiteral("安全生产调度会"), at(2026, 3, 3, 14, 30),
            QStringLiteral(R"({"title":"安全生产调度会","place":"二楼"})"));
        addRecord(WorkModule::meeting, QStringLiteral("党建例会"), at(2026, 2, 27, 10));
        addRecord(WorkModule::trip, QStringLiteral("社工站建设调研"), at(2026, 3, 4, 8, 30),
            QStringLiteral(R"({"type":"外出调研","title":"社工站建设调研","place":"东镇","members":"王、李","summary":"走访三个站点，了解运营情况与人员配置。","useCar":"是"})"));
        addRecord(WorkModule::trip, QStringLiteral("考察学习"), at(2026, 2, 20, 9),
            QStringLiteral(R"({"type":"考察学习","title":"考察学习","place":"市行政中心"})"));
    }
};

} // namespace

TEST_P(Gallery, ModuleScreens)
{
    const auto [size, dark] = GetParam();
    start(size);
    setDark(dark);
    seed();
    for (WorkModule m : {WorkModule::meeting, WorkModule::trip}) {
        const QString name = m == WorkModule::meeting ? QStringLiteral("meeting") : QStringLiteral("trip");
        push(QStringLiteral("/module"), QVariant::fromValue(m));
        // The records arrive after the page is up; a picture taken at once could show an empty
        // list.
        ASSERT_TRUE(testsupport::waitUntil([&] { return scope->findChild<ModuleListPage *>()->view()->total() > 0; }));
        shot(QStringLiteral("module_list_") + name + suffix());
        // The wait above has made sure of at least one record, so value(0) gives a real one and
        // not the default.
        const qint64 id = records(m).value(0).id;
        push(QStringLiteral("/module-detail"), QVariant::fromValue(id));
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown(QStringLiteral("module-detail-body")); }));
        shot(QStringLiteral("module_detail_") + name + suffix());
        // The sheet must be drawn for its picture instead of being answered by script.
        dialogs->openForReal(ModuleEditSheet::sheetName, nav);
        click(QStringLiteral("module-detail-edit"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return scope->findChild<ModuleEditSheet *>() != nullptr; }));
        shot(QStringLiteral("module_edit_") + name + suffix());
        // Closes the sheet, the detail page and the list together. The second module then finds
        // its own pages under the scope, not those of the first.
        nav->popUntil(QStringLiteral("/base"));
        settle();
    }
}

TEST_P(Gallery, ProfileScreens)
{
    const auto [size, dark] = GetParam();
    // The skip leaves the test before start(), so the 1280 runs set up no window here and only the
    // 390 ones take pictures.
    if (size.width() > 400)
        GTEST_SKIP() << "the profile pages are phone pictures; the desktop card is taken below";
    start(size);
    setDark(dark);
    signIn();
    ProfileResume r;
    r.bio = QStringLiteral("负责综合文字与督查督办，熟悉公文处理流程。");
    r.political = QStringLiteral("中共党员");
    r.education = QStringLiteral("大学本科");
    r.phone = QStringLiteral("13800000000");
    r.works = {{QStringLiteral("2019-07"), QString(), QStringLiteral("党政办"), QStringLiteral("科员")},
        {QStringLiteral("2016-03"), QStringLiteral("2019-06"), QStringLiteral("东镇政府"), QString()}};
    testsupport::await(auth().updateFullProfile(QStringLiteral("张三"), QStringLiteral("党政办"), QStringLiteral("科员"), r));
    settle();
    nav->push(new ProfilePage, {QStringLiteral("/profile"), {}});
    shot(QStringLiteral("profile_page") + suffix());
    push(QStringLiteral("/profile-view"));
    shot(QStringLiteral("profile_view") + suffix());
    push(QStringLiteral("/profile-edit"));
    // Opens the newest record, so the picture includes the fields of a work entry.
    scope->findChild<ProfileEditPage *>()->expandWork(0);
    shot(QStringLiteral("profile_edit") + suffix());
    // Goes back to the view page, whose avatar opens the viewer.
    nav->pop();
    settle();
    dialogs->openForReal(QStringLiteral("avatar-viewer"), nav);
    click(QStringLiteral("profile-view-avatar"));
    shot(QStringLiteral("avatar_viewer") + suffix());
}

// Uses the plain fixture, outside the grid of sizes and themes, so the size and the theme are
// written out in the picture's name.
TEST_F(ModulesFixture, DesktopUserCard)
{
    start(QSize(1280, 800));
    signIn();
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(40, 40, 40, 40);
    auto *card = new ProfileUserCard;
    card->setMaximumWidth(560);
    column->addWidget(card);
    // The stretch takes the remaining height, so the card keeps to the top at its own height
    // instead of filling the window.
    column->addStretch(1);
    nav->push(holder, {QStringLiteral("/card"), {}});
    shot(QStringLiteral("profile_user_card_desktop_1280x800_light"));
}

// Two sizes times two themes make four runs of each Gallery test.
INSTANTIATE_TEST_SUITE_P(Sizes, Gallery,
    ::testing::Combine(::testing::Values(QSize(1280, 800), QSize(390, 844)), ::testing::Bool()));
