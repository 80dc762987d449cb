// The detail follows a theme switched while it is shown: the header card (its frosted fill and the
// task name on it) and every other card of the page take the new theme's colours at once.
#include "core/logic/tasks/task_fields.h"
#include "design_system/app_theme.h"
#include "design_system/components/app_text.h"
#include "design_system/glass_container.h"
#include "pages/task_detail/task_header_card.h"

#include "detail_fixture.h"

#include <QImage>

using namespace detailtest;

namespace {

struct DetailThemeTest : DetailFixture
{
    qint64 seedTask()
    {
        const qint64 id
            = addTask(QStringLiteral("组织季度安全检查并形成通报"), at(2026, 3, 10, 18), QStringLiteral("会议"));
        Task t = task(id);
        t.department = QStringLiteral("办公室");
        t.workSummary = QStringLiteral("已完成三个科室的现场检查，问题清单待汇总。");
        t.remark = QStringLiteral("按季度通报口径。");
        testsupport::await(dao().updateTask(t));
        setRows(id, {row("c1", "拟定检查方案", std::nullopt, true), row("c2", "通知各科室准备材料")});
        return id;
    }

    static void pause(int ms)
    {
        testsupport::waitUntil([] { return false; }, ms);
        settle();
    }

    // The colour a card shows in its own padding, left of the content, halfway down.
    static QColor fillOf(GlassContainer *card)
    {
        const QImage shot = card->grab().toImage();
        const QRectF inner = card->cardRect();
        const QPointF at(inner.left() + 5, inner.center().y());
        return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
    }
};

TEST_F(DetailThemeTest, TheHeaderAndTheOtherCardsFollowASwitchToDarkAndBack)
{
    start();
    theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::light);
    const qint64 id = seedTask();
    TaskDetailPage *page = openPage(id);
    ASSERT_NE(page, nullptr);
    auto *header = page->findChild<TaskHeaderCard *>();
    ASSERT_NE(header, nullptr);
    auto *headerCard = header->findChild<GlassContainer *>();
    auto *name = find<AppText>(QStringLiteral("detail-title-text"));
    ASSERT_NE(headerCard, nullptr);
    ASSERT_NE(name, nullptr);
    // Long enough for the frosted header to take the picture behind it.
    pause(300);
    testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_theme_light"));

    const AppPalette light = buildLightTheme(AppAccent::blue).palette;
    const AppPalette dark = buildDarkTheme(AppAccent::blue).palette;
    EXPECT_EQ(name->currentColor(), light.textPrimary);
    EXPECT_GT(fillOf(headerCard).lightnessF(), 0.7);

    struct Case
    {
        AppThemeMode mode;
        QColor text;
        bool darkFill;
    };
    const Case cases[] = {
        {AppThemeMode::dark, dark.textPrimary, true},
        {AppThemeMode::light, light.textPrimary, false},
    };
    for (const Case &c : cases) {
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), c.mode);
        // At once (the picture behind the frosted header is not taken yet) and once it is.
        for (const int wait : {0, 300}) {
            pause(wait);
            SCOPED_TRACE(wait);
            EXPECT_EQ(name->currentColor(), c.text);
            const QColor fill = fillOf(headerCard);
            // The name stays readable: its colour stands far from the fill it is drawn on.
            EXPECT_GT(std::abs(fill.lightnessF() - c.text.lightnessF()), 0.5) << fill.name().toStdString();
            // And every other card of the page that has room for a sample takes the theme too.
            for (GlassContainer *card : page->findChildren<GlassContainer *>()) {
                if (!card->isVisible() || card->cardRect().width() < 60 || card->cardRect().height() < 30)
                    continue;
                const QColor other = fillOf(card);
                EXPECT_EQ(other.lightnessF() < 0.5, c.darkFill)
                    << card->objectName().toStdString() << " " << other.name().toStdString();
            }
        }
        if (c.darkFill)
            testsupport::saveScreenshot(scope.get(), QStringLiteral("taskdetail_theme_dark"));
    }
}

} // namespace
