// The application style on the standard controls: a primary button filled in the theme's primary
// colour, light and dark; a slim scroll bar whose handle follows the value and answers clicks along
// its whole length; fields outlined in the theme's colours.
#include "design_system/app_style.h"
#include "design_system/app_theme.h"
#include "design_system/theme_scope.h"

#include "support/test_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Compares each colour channel on its own, leaving room for blending and rounding in the drawn
// picture. Alpha is ignored, so transparency has to be checked separately.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A shown page with one of each control under test. The pointers do not own the controls: adding
// them to the column makes them children of the content widget.
struct Page
{
    ThemeScope scope;
    QPushButton *primary = new QPushButton(QStringLiteral("保存"));
    QPushButton *flat = new QPushButton(QStringLiteral("取消"));
    QLineEdit *field = new QLineEdit;
    QScrollArea *scroll = new QScrollArea;

    explicit Page(AppThemeMode mode)
    {
        scope.setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), mode);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The default flag is what marks this button as the primary one; nothing else sets it
        // apart from an ordinary button.
        primary->setDefault(true);
        flat->setFlat(true);
        auto *tall = new QWidget;
        // Far taller than the 200 pixel scroll area, which leaves a scroll range of about 1800 and
        // makes the bar appear.
        tall->setMinimumHeight(2000);
        scroll->setWidget(tall);
        scroll->setFixedHeight(200);
        column->addWidget(primary);
        column->addWidget(flat);
        column->addWidget(field);
        column->addWidget(scroll);
        scope.setContent(content);
        scope.resize(390, 420);
        scope.show();
        // Runs the event loop briefly so that showing and layout are done before a test reads
        // sizes or pixels.
        QTest::qWait(5);
    }
};

} // namespace

TEST(AppStyle, IsTheApplicationsStyle)
{
    // Holds before this test installs anything, so the style must already have been set when the
    // test program started.
    EXPECT_NE(dynamic_cast<AppStyle *>(QApplication::style()), nullptr);
    installAppStyle();
    EXPECT_NE(dynamic_cast<AppStyle *>(QApplication::style()), nullptr) << "a second call keeps it";
}

TEST(AppStyle, APrimaryButtonIsFilledInThePrimaryColourInBothThemes)
{
    for (AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        Page page(mode);
        const AppPalette &palette = PaletteContextExt::palette(page.primary);
        EXPECT_GE(page.primary->height(), AppStyle::kButtonHeight);
        // Positions are taken as fractions of the image, not of the widget, since a grab is in
        // device pixels and may be larger on a scaled screen.
        const QImage image = page.primary->grab().toImage();
        // Left of the label, on the fill.
        EXPECT_TRUE(near(image.pixelColor(image.width() / 6, image.height() / 2), palette.primary))
            << image.pixelColor(image.width() / 6, image.height() / 2).name().toStdString();
        // The flat button leaves the page showing through.
        const QImage flat = page.flat->grab().toImage();
        // grab() draws the button without its parent, so where the button paints nothing the
        // picture stays transparent.
        EXPECT_LT(flat.pixelColor(flat.width() / 6, flat.height() / 2).alpha(), 40);
        // The picture shows the controls on the page's own background, as every screen has one.
        QWidget *content = page.primary->parentWidget();
        QPalette background = content->palette();
        background.setColor(QPalette::Window, PaletteContextExt::theme(content).scheme.background);
        content->setPalette(background);
        // A plain child widget does not paint its palette's Window colour unless this is set.
        content->setAutoFillBackground(true);
        testsupport::saveScreenshot(&page.scope,
            mode == AppThemeMode::dark ? QStringLiteral("app_style_controls_dark") : QStringLiteral("app_style_controls_light"));
    }
}

TEST(AppStyle, TheScrollBarIsSlimWithoutArrowsAndItsHandleFollowsTheValue)
{
    Page page(AppThemeMode::light);
    QScrollBar *bar = page.scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), AppStyle::kScrollBarExtent);

    // The option is filled by hand because QScrollBar's own initStyleOption is protected.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->value();
    // Reads the value again on each call, so the handle can be asked for after every move of the
    // bar.
    const auto handle = [&] {
        option.sliderPosition = bar->value();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    };
    const QRect top = handle();
    EXPECT_EQ(top.top(), 0) << "no arrow above the handle";
    EXPECT_GE(top.height(), AppStyle::kScrollHandleMin);
    bar->setValue(bar->maximum());
    // QRect::bottom() is the last row inside the rectangle, hence one less than the height.
    EXPECT_EQ(handle().bottom(), bar->height() - 1) << "and none below it";

    // A click on the track jumps there.
    bar->setValue(0);
    // Near the lower end, with the handle at the top. An ordinary page step would move only about
    // 200 of 1800, so passing the middle shows that the bar jumped to the click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_GT(bar->value(), bar->maximum() / 2);
}

TEST(AppStyle, AFieldIsOutlinedAndFilledFromTheTheme)
{
    Page page(AppThemeMode::dark);
    const AppTheme &theme = PaletteContextExt::theme(page.field);
    const QImage image = page.field->grab().toImage();
    // The field is empty, so its centre shows the fill and no text.
    EXPECT_TRUE(near(image.pixelColor(image.width() / 2, image.height() / 2), theme.input.fill, 20))
        << image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
    page.field->setFrame(false);
    const QImage bare = page.field->grab().toImage();
    EXPECT_LT(bare.pixelColor(bare.width() / 2, bare.height() / 2).alpha(), 40) << "a frameless field draws nothing";
}
