// The statistics tab inside the real phone shell: a domain card that filters the task list also
// brings the user to the task tab, while the cabinet opens its own page over the statistics.
#include "shell/shell_fixture.h"

#include "providers/home_providers.h"
#include "providers/task_providers.h"

using namespace shelltest;
using testsupport::waitUntil;

namespace {

struct StatsShellTest : ShellFixture
{
    int tab() { return container().read(tabIndexProvider); }
    // Opens the statistics tab and taps the card of the domain there.
    void tapDomainOnStatsTab(const QString &domain)
    {
        clickKey(QStringLiteral("home-tab-3"));
        ASSERT_TRUE(waitUntil([&] { return home()->phoneShell()->shownTab() == 3; }));
        const QString key = QStringLiteral("stats_domain_") + domain;
        ASSERT_TRUE(waitUntil([&] {
            QWidget *page = home()->phoneShell()->currentPage();
            return page && page->findChild<QWidget *>(key) != nullptr;
        }));
        clickKey(key);
    }
};

} // namespace

TEST_F(StatsShellTest, ATaskDomainFiltersTheListAndShowsTheTaskTab)
{
    startGuest(QSize(390, 844));
    ASSERT_NE(home()->phoneShell(), nullptr);
    tapDomainOnStatsTab(QStringLiteral("meeting"));
    EXPECT_EQ(container().read(categoryFilterProvider), std::optional<QString>(QStringLiteral("会议")));
    EXPECT_EQ(tab(), 0);
    ASSERT_TRUE(waitUntil([&] { return home()->phoneShell()->shownTab() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("home-page-3")) == nullptr; }, 2000))
        << "the statistics page leaves once the task tab has crossed over";
    EXPECT_NE(find(QStringLiteral("home-page-0")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("home-new-task-fab"))->isVisible());
}

TEST_F(StatsShellTest, TheCabinetOpensItsPageAndKeepsTheStatisticsTab)
{
    startGuest(QSize(390, 844));
    ASSERT_NE(home()->phoneShell(), nullptr);
    tapDomainOnStatsTab(QStringLiteral("cabinet"));
    ASSERT_TRUE(waitUntil([&] { return nav()->currentRouteName() == QStringLiteral("/cabinet"); }));
    EXPECT_EQ(tab(), 3);
    EXPECT_FALSE(container().read(categoryFilterProvider).has_value());
}
