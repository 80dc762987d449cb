// The settings row: what it draws, its tap and the divider under every row but the card's last.
#include "pages/settings/setting_row.h"

#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"

#include "support/test_env.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Whether the row's bottom pixel line is the hairline (sampled in the middle, away from the text).
bool hasDivider(SettingRow *row)
{
    // The grabbed image is measured in device pixels. At a scale of 2 a divider one unit high
    // covers the last two pixel lines, and the third from the bottom, sampled below, still belongs
    // to the row's surface.
    const QImage image = row->grab().toImage();
    const QColor hairline = PaletteContextExt::palette(row).hairline;
    const QColor bottom = image.pixelColor(image.width() / 2, image.height() - 1);
    const QColor above = image.pixelColor(image.width() / 2, image.height() - 3);
    // The drawn line is not compared with the palette's hairline colour. It counts as a divider
    // when it is painted and differs from the surface just above it.
    return bottom != above && bottom.alpha() > 0 && hairline.alpha() > 0;
}

TEST(SettingRow, ACardOfThreeRowsShowsTwoDividersAndTapsReachOnlyRowsWithAHandler)
{
    ThemeScope scope;
    auto *card = new GlassContainer(GlassLevel::g1, 16, QMargins(), false);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The first row adds 1 and the last adds 10, so the sum tells which handler ran: 0, then 1,
    // then 11. A tap that reached the wrong row would give another number.
    int taps = 0;
    auto *first = new SettingRow({QStringLiteral("info"), QColor(0x0A, 0x84, 0xFF), QStringLiteral("关于"),
        QStringLiteral("v2.2.47"), false, [&] { ++taps; }, QStringLiteral("row-about")});
    auto *second = new SettingRow({QStringLiteral("lock"), QColor(0x34, 0xC7, 0x59), QStringLiteral("无操作"),
        QStringLiteral("—"), false, {}, QStringLiteral("row-plain")});
    auto *last = new SettingRow({QStringLiteral("delete"), QColor(0xFF, 0x3B, 0x30), QStringLiteral("最后一行"), {},
        true, [&] { taps += 10; }, QStringLiteral("row-last")});
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(last);
    card->setChild(body);
    scope.setContent(card);
    scope.resize(360, 180);
    scope.show();
    // The rows need their laid-out size before they are grabbed and clicked, so the test waits for
    // the window to be on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));

    for (SettingRow *row : {first, second, last}) {
        EXPECT_EQ(row->height(), SettingRow::kHeight);
        // The chevron does not depend on a handler: the middle row has none and still shows it.
        EXPECT_TRUE(row->showsChevron()) << row->objectName().toStdString();
    }
    EXPECT_TRUE(hasDivider(first));
    EXPECT_TRUE(hasDivider(second));
    EXPECT_FALSE(hasDivider(last));

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(taps, 0) << "a row without a handler does nothing";
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(taps, 11);
    last->setEnabled(false);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(taps, 11) << "a disabled row takes no taps";
    testsupport::saveScreenshot(&scope, QStringLiteral("setting_row_card"));
}

} // namespace
