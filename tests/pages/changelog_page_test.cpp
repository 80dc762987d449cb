/*
 * Shows the changelog page in a real window and checks it against the changelog data: which
 * versions are listed, what the newest card holds, how a narrow window is borne and where the back
 * action leads. Widgets are found by object name, and a version line's name ends in its build
 * number, so the counts and builds expected here have to change along with the data. Positions and
 * sizes are read only once the window is exposed and laid out.
 */
#include "pages/changelog_page.h"

#include "core/update/changelog.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"

#include "platform/ui/navigator.h"

#include "support/test_env.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The pattern is anchored at both ends, so only names that end in a build number match and the
// result can be counted card by card.
QList<AppText *> versionLines(QWidget *page)
{
    return page->findChildren<AppText *>(QRegularExpression(QStringLiteral("^changelog_version_\\d+$")));
}

TEST(ChangelogPage, ListsEveryVersionNewestFirstWithThePillOnTheFirstOnly)
{
    ThemeScope scope;
    auto *page = new ChangelogPage;
    scope.setContent(page);
    scope.resize(720, 900);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

    ASSERT_NE(page->findChild<QScrollArea *>(QStringLiteral("changelog_list")), nullptr);
    const QList<AppText *> lines = versionLines(page);
    ASSERT_EQ(lines.size(), 82);
    QStringList keys;
    for (AppText *l : lines)
        keys.append(l->objectName());
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 82) << "one key per card";
    // Builds 20 to 107 make 88 numbers; without these six, 82 remain, which is the count asked for
    // above.
    for (int skipped : {39, 41, 45, 52, 92, 95})
        EXPECT_FALSE(keys.contains(QStringLiteral("changelog_version_%1").arg(skipped)));

    auto *first = page->findChild<AppText *>(QStringLiteral("changelog_version_107"));
    auto *last = page->findChild<AppText *>(QStringLiteral("changelog_version_20"));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->text(), QStringLiteral("v2.2.47（build 107）"));
    EXPECT_EQ(last->text(), QStringLiteral("v1.4.8（build 20）"));
    // The two lines sit in different cards, so their own y values cannot be compared; both are
    // mapped into the page first.
    EXPECT_LT(first->mapTo(page, QPoint()).y(), last->mapTo(page, QPoint()).y());

    const auto pills = page->findChildren<QWidget *>(QStringLiteral("changelog_newest_pill"));
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->parentWidget(), first->parentWidget()) << "the pill sits on the newest card";
    auto *firstCard = first->parentWidget();
    const auto dates = firstCard->findChildren<AppText *>(QStringLiteral("changelog_date"));
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates[0]->text(), QStringLiteral("2026-10-09"));
    const auto notes = firstCard->findChildren<AppText *>(QStringLiteral("changelog_note"));
    // Ties the first entry of the data to the card of build 107: a new entry put in front of it
    // fails here until the builds above are moved on.
    ASSERT_EQ(notes.size(), kChangelog.first().notes.size());
    EXPECT_EQ(notes[0]->text(), kChangelog.first().notes[0]);

    EXPECT_LE(firstCard->parentWidget()->width(), ChangelogPage::kMaxContentWidth + 40);
    testsupport::saveScreenshot(&scope, QStringLiteral("changelog_page"));
}

TEST(ChangelogPage, ANarrowWindowShrinksTheVersionLineInsteadOfBreakingIt)
{
    ThemeScope scope;
    auto *page = new ChangelogPage;
    scope.setContent(page);
    scope.resize(720, 600);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    auto *first = page->findChild<AppText *>(QStringLiteral("changelog_version_107"));
    const int wideHeight = first->height();
    scope.resize(150, 600);
    QTest::qWait(50);
    // The height was taken at 720 wide. A line wrapped at 150 would be taller, so an equal height
    // and a width within 150 together show that it was made to fit.
    EXPECT_EQ(first->height(), wideHeight) << "still one line";
    EXPECT_LE(first->width(), 150);
    testsupport::saveScreenshot(&scope, QStringLiteral("changelog_page_narrow"));
}

TEST(ChangelogPage, TheBackActionLeavesThePage)
{
    ThemeScope scope;
    auto *nav = new ui::Navigator;
    scope.setContent(nav);
    nav->addRoute(QStringLiteral("/"), [](const ui::RouteSettings &) { return new QLabel(QStringLiteral("home")); });
    nav->addRoute(QStringLiteral("/changelog"), [](const ui::RouteSettings &) { return new ChangelogPage; });
    scope.resize(720, 600);
    scope.show();
    // Home goes in first, so that the back action has a page to return to.
    nav->pushNamed(QStringLiteral("/"));
    nav->pushNamed(QStringLiteral("/changelog"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<ChangelogPage *>(nav->currentPage()) != nullptr; }));
    auto *back = nav->currentPage()->findChild<QWidget *>(QStringLiteral("topbar-back-btn"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return nav->currentRouteName() == QStringLiteral("/"); }));
}

} // namespace
