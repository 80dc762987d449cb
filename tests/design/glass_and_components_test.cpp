/*
 * Exercises the design system's widgets and helpers through what they show: sizes, pixels,
 * accessible names, callbacks and children looked up by object name. Sample cards are built under
 * a ThemeScope, which gives them their colours, and are saved as screenshots in light and dark. A
 * glass backdrop arrives some time after showing, so the tests wait for it. Where a result is hard
 * to state as a number, it is worked out a second way: the blur is held against a slow
 * floating-point model, and a used or oversized text against a fresh or already cut one.
 */
#include "design_system/app_fonts.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/avatar_bubble.h"
#include "design_system/components/box_shadow_painter.h"
#include "design_system/components/brand_mark.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/section_header.h"
#include "design_system/components/segmented_chips.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "support/test_env.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Records presses that reach it, so a test sees whether a child let them through.
class PressCatcher : public QWidget
{
public:
    int presses = 0;

protected:
    // Does not call the base class, and a mouse event arrives accepted, so a press is counted once
    // and goes no further up.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

QString pngBase64(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A bar filled with the accent gradient, as filled buttons are.
class AccentBar : public QWidget
{
public:
    AccentBar() { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint rather than kept: the bar has no parent, and so no scope, while
        // it is being constructed.
        const AppPalette &pal = PaletteContextExt::palette(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, pal.accentStart);
        g.setColorAt(1, pal.accentEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 15, 15);
        p.setPen(Qt::white);
        p.setFont(appfonts::textFont(14, 800, 6));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("登 录"));
    }
};

// One card of the sample: everything on it takes its colours from the palette of its scope.
QWidget *sampleCard(AppAccent accent, bool dark)
{
    auto *scope = new ThemeScope;
    // Must come before the section header below, whose legend colours are read from the scope's
    // palette while the card is being built.
    scope->setThemes(buildLightTheme(accent), buildDarkTheme(accent), dark ? AppThemeMode::dark : AppThemeMode::light);
    auto *background = new AppPageBackground(nullptr, false);
    auto *outer = new QWidget;
    auto *outerBox = new QVBoxLayout(outer);
    outerBox->setContentsMargins(18, 18, 18, 18);
    auto *card = new GlassContainer(GlassLevel::g1, 22, QMargins(14, 12, 14, 14), true);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new CompactTopBar({.title = enumLabel(accent),
        .subtitle = QStringLiteral("ACCENT · ") + enumName(accent).toUpper(),
        .showSearch = true,
        .showAdd = true,
        .onAdd = [] {}}));
    col->addWidget(new SectionHeader(QStringLiteral("今日"), QStringLiteral("3 项待办"),
        TimelineLegend {{{PaletteContextExt::palette(scope).danger, QStringLiteral("超期")},
            {PaletteContextExt::palette(scope).primary, QStringLiteral("进行")}}}));
    col->addWidget(new SegmentedChips(
        {{QStringLiteral("全部"), 12}, {QStringLiteral("今日"), 3}, {QStringLiteral("超期"), 0}}, 0, {}));
    auto *row = new QHBoxLayout;
    row->addWidget(new AvatarBubble(QStringLiteral("林晓"), {}, 36, true));
    row->addWidget(new BrandMark(BrandMarkSize::s36));
    auto *inner = new GlassContainer(GlassLevel::g2, 13, QMargins(10, 6, 10, 6), true);
    inner->setChild(new AppText(
        QStringLiteral("先试用（游客）"), {12.5, 700, 1}, [](const AppPalette &p) { return p.textPrimary; }));
    row->addWidget(inner, 1);
    col->addLayout(row);
    col->addWidget(new AccentBar);
    card->setChild(body);
    outerBox->addWidget(card);
    background->setChild(outer);
    scope->setContent(background);
    // Matches the sheet in the sample test: five accents at 300 make its width of 1500, and 330 is
    // its height.
    scope->setFixedSize(300, 330);
    return scope;
}

} // namespace

TEST(GlassContainer, LevelsTakeTheirFillBorderShadowAndBlurRule)
{
    // Samples fields instead of comparing whole looks. g3 goes with shadow2, so the numbers of
    // levels and shadows do not run in step.
    const AppPalette &p = AppPalette::dark();
    EXPECT_EQ(glassLook(p, GlassLevel::g1).fill, p.glass1Fill);
    EXPECT_EQ(glassLook(p, GlassLevel::g1).shadow, p.shadow1);
    EXPECT_EQ(glassLook(p, GlassLevel::g2).border, p.glass2Border);
    EXPECT_EQ(glassLook(p, GlassLevel::g3).fill, p.glass3Fill);
    EXPECT_EQ(glassLook(p, GlassLevel::g3).shadow, p.shadow2);

    struct Case
    {
        GlassLevel level;
        // Empty leaves the choice to the level, where g1 blurs and g2 and g3 do not. A value
        // overrides the level either way, as {g1, false} and {g2, true} show.
        std::optional<bool> blur;
        bool blurs;
    };
    const Case cases[] = {
        {GlassLevel::g1, std::nullopt, true},
        {GlassLevel::g1, false, false},
        {GlassLevel::g2, std::nullopt, false},
        {GlassLevel::g3, std::nullopt, false},
        {GlassLevel::g2, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glassBlurs(c.level, c.blur), c.blurs) << enumName(c.level).toStdString();
}

TEST(GlassContainer, BlurredCardCapturesItsBackdropOnceShown)
{
    ThemeScope scope;
    auto *background = new AppPageBackground(nullptr, false);
    auto *holder = new QWidget;
    auto *box = new QVBoxLayout(holder);
    auto *card = new GlassContainer(GlassLevel::g1, 20, QMargins(12, 12, 12, 12), true);
    card->setChild(new AppText(QStringLiteral("玻璃"), {13}, {}));
    box->addWidget(card);
    background->setChild(holder);
    scope.setContent(background);
    scope.resize(320, 200);
    scope.show();
    // The backdrop need not be there straight after show(), so the test lets time pass until the
    // card has one or the limit is reached.
    EXPECT_TRUE(testsupport::waitUntil([&] { return card->hasBackdrop(); }, 2000));

    // Turning the blur off must drop the backdrop at once: nothing runs the event loop between
    // this call and the check.
    card->setBlur(false);
    EXPECT_FALSE(card->hasBackdrop());
}

TEST(GlassContainer, ABackedCardHidesMoreOfThePageBehindItsTranslucentFill)
{
    // Paints a card onto a clear image and returns the alpha at its centre. What is missing to 255
    // is the share of a page that would show through.
    const auto centreAlpha = [](bool backed) {
        GlassContainer card(GlassLevel::g3, 20, QMargins(12, 12, 12, 12), false);
        card.setBacked(backed);
        card.resize(200, 120);
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out DrawWindowBackground, which would paint the widget's own
        // background under the card and hide the difference being measured.
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(100, 60).alpha();
    };
    const int plain = centreAlpha(false);
    const int backed = centreAlpha(true);
    // The limits 230 and 240 leave a gap, so the two cards must differ by at least 12 steps of
    // alpha (229 against 241) and not merely fall on either side of one value.
    EXPECT_LT(plain, 230) << "the plain card is see-through";
    EXPECT_GT(backed, 240) << "the surface below the fill covers the page";
}

TEST(GlassContainer, TakesTapsOnlyWithAHandler)
{
    PressCatcher parent;
    auto *box = new QVBoxLayout(&parent);
    auto *card = new GlassContainer(GlassLevel::g2, 13, QMargins(), false);
    card->setFixedCardSize(120, 44);
    box->addWidget(card);
    parent.resize(200, 100);
    parent.show();

    // The point is the middle of the 120 by 44 card. Qt passes a press that a widget ignores on to
    // its parent, which is how the catcher gets to count it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 22));
    EXPECT_EQ(parent.presses, 1); // no handler: the press goes on to the parent

    int taps = 0;
    card->setOnTap([&] { ++taps; });
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 22));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(parent.presses, 1);
}

TEST(GlassContainer, MarginLiesOutsideTheFixedCardSize)
{
    GlassContainer card(GlassLevel::g3, 10, QMargins(4, 4, 4, 4), false);
    card.setMargin(QMargins(5, 6, 7, 8));
    card.setFixedCardSize(100, 40);
    // Margins add to the widget and not to the card: 5 + 100 + 7 = 112 wide and 6 + 40 + 8 = 54
    // high, with the card starting at (5, 6).
    EXPECT_EQ(card.size(), QSize(112, 54));
    EXPECT_EQ(card.cardRect(), QRectF(5, 6, 100, 40));
}

TEST(GlassSample, EachAccentOnACardInLightAndDark)
{
    for (bool dark : {false, true}) {
        QWidget sheet;
        auto *row = new QHBoxLayout(&sheet);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (AppAccent accent : enumValues<AppAccent>())
            row->addWidget(sampleCard(accent, dark));
        sheet.resize(1500, 330);
        sheet.show();
        // The search is recursive, so it takes in the cards, the glass inside them and the glass
        // buttons of the top bars. It has to run after the sheet is filled, as the list does not
        // grow later.
        const auto cards = sheet.findChildren<GlassContainer *>();
        testsupport::waitUntil(
            [&] {
                for (auto *c : cards)
                    if (c->blurs() && !c->hasBackdrop())
                        return false;
                return true;
            },
            3000);
        const QString path = testsupport::saveScreenshot(
            &sheet, dark ? QStringLiteral("glass_accents_dark") : QStringLiteral("glass_accents_light"));
        EXPECT_FALSE(path.isEmpty());
    }
}

TEST(AvatarBubble, ShowsThePictureOrTheFirstCharacter)
{
    EXPECT_EQ(AvatarBubble::initialOf(QStringLiteral("林晓")), QStringLiteral("林"));
    EXPECT_EQ(AvatarBubble::initialOf(QString()), QStringLiteral("游"));
    // A thumbs-up with a skin-tone modifier is one character of two code points (four code units).
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // Taking the first QChar would give half a surrogate pair, and taking the first code point
    // would lose the skin tone, so the name must be split by whole visible characters.
    EXPECT_EQ(AvatarBubble::initialOf(thumbs + QStringLiteral("张")), thumbs);

    struct Case
    {
        QString avatar;
        bool picture;
    };
    // Empty, blank and undecodable avatars fall back to the initial. White space around valid data
    // does not spoil it, as the last case shows with two spaces before and a line break after.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("    "), false},
        {QStringLiteral("not*base64!"), false},
        {pngBase64(QSize(8, 4), Qt::red), true},
        {QStringLiteral("  ") + pngBase64(QSize(4, 4), Qt::green) + QStringLiteral("\n"), true},
    };
    for (const Case &c : cases) {
        AvatarBubble bubble(QStringLiteral("王"), c.avatar, 40);
        EXPECT_EQ(bubble.showsPicture(), c.picture) << c.avatar.toStdString();
        EXPECT_EQ(bubble.initial(), QStringLiteral("王"));
    }
}

TEST(SegmentedChips, EveryTapReportsItsPositionAlsoWhenSelected)
{
    QList<int> changes;
    SegmentedChips chips(
        {{QStringLiteral("全部"), 5}, {QStringLiteral("超期"), 0}}, 0, [&](int i) { changes.append(i); });
    chips.resize(300, 27);
    chips.show();
    // Both pointers are taken before the clicks, and first is used after the other chip was
    // tapped. The callback here must therefore not rebuild the row; it just appends to the list.
    auto *first = chips.findChild<QWidget *>(QStringLiteral("chip-0"));
    auto *second = chips.findChild<QWidget *>(QStringLiteral("chip-1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->height(), 27);
    QTest::mouseClick(second, Qt::LeftButton);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(changes, (QList<int> {1, 0}));

    // Selecting from the callback rebuilds the row under the tapped chip without harm.
    SegmentedChips *self = nullptr;
    // The callback needs the widget that is still being constructed, so it captures the pointer by
    // reference and sees the address assigned after this statement. A tap before that would go
    // through null.
    SegmentedChips rebuilding(
        {{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2}}, 0, [&](int i) { self->setIndex(i); });
    self = &rebuilding;
    rebuilding.show();
    QTest::mouseClick(rebuilding.findChild<QWidget *>(QStringLiteral("chip-1")), Qt::LeftButton);
    // Runs what the rebuild may have posted while the row is still alive, so a late use of the
    // tapped chip would show up inside this test.
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilding.index(), 1);
}

TEST(SegmentedChips, EachChipIsNamedByItsLabelAndCountAlsoAfterNewItems)
{
    SegmentedChips chips({{QStringLiteral("全部"), 5}, {QStringLiteral("超期"), 0}}, 0, nullptr);
    // Finds the chip anew at each call, as new items may bring new widgets. A missing chip gives a
    // marker text, so the comparison fails with a readable value instead of a null access.
    const auto name = [&](int i) {
        auto *chip = chips.findChild<QWidget *>(QStringLiteral("chip-%1").arg(i));
        return chip ? chip->accessibleName() : QStringLiteral("<none>");
    };
    EXPECT_EQ(name(0), QStringLiteral("全部 5"));
    EXPECT_EQ(name(1), QStringLiteral("超期 0"));

    chips.setItems({{QStringLiteral("全部"), 6}, {QStringLiteral("超期"), 1}, {QStringLiteral("今日"), 2}});
    // Posted events run before the names are read, so the check holds whether the row is updated
    // at once or a little later.
    QCoreApplication::processEvents();
    EXPECT_EQ(name(0), QStringLiteral("全部 6"));
    EXPECT_EQ(name(2), QStringLiteral("今日 2"));
}

TEST(CompactTopBar, ShowsTheButtonsItIsGivenWithTheirKeys)
{
    int added = 0;
    int closed = 0;
    // Search gets a flag but no handler, close a handler but no flag, and back neither; the checks
    // below tell these cases apart.
    CompactTopBar bar({.title = QStringLiteral("任务"),
        .subtitle = QStringLiteral("3 项"),
        .showSearch = true,
        .showAdd = true,
        .onAdd = [&] { ++added; },
        .onClose = [&] { ++closed; }});
    bar.resize(400, 50);
    bar.show();
    auto *title = bar.findChild<AppText *>(QStringLiteral("topbar-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("任务"));
    EXPECT_EQ(bar.findChild<AppText *>(QStringLiteral("topbar-subtitle"))->text(), QStringLiteral("3 项"));
    auto *plus = bar.findChild<GlassContainer *>(QStringLiteral("topbar-plus-btn"));
    auto *close = bar.findChild<GlassContainer *>(QStringLiteral("topbar_close_btn"));
    ASSERT_TRUE(plus && close);
    EXPECT_EQ(plus->size(), QSize(30, 30));
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(closed, 1);
    // A search button without a handler is shown and does nothing.
    auto *search = bar.findChild<GlassContainer *>(QStringLiteral("topbar-search-btn"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->tappable());
    EXPECT_EQ(bar.findChild<QWidget *>(QStringLiteral("topbar-back-btn")), nullptr);

    CompactTopBar plain({.title = QStringLiteral("设置")});
    EXPECT_EQ(plain.findChild<QWidget *>(QStringLiteral("topbar-plus-btn")), nullptr);
    // This bar is never shown, so isVisible() would be false for any child. isVisibleTo asks
    // whether the label would appear together with the bar, which tells a hidden label from one
    // merely waiting. The label exists even when there is no subtitle.
    EXPECT_FALSE(plain.findChild<AppText *>(QStringLiteral("topbar-subtitle"))->isVisibleTo(&plain));
}

TEST(AppPageBackground, InsideAScopeItPaintsNothingOfItsOwn)
{
    AppPageBackground alone;
    EXPECT_TRUE(alone.paintsBackground());
    AppPageBackgroundScope scope;
    auto *holder = new QWidget;
    // Constructed while holder has no parent, so the scope cannot be found yet. The answer has to
    // come from the ancestors as they stand after setContent.
    auto *inner = new AppPageBackground(nullptr, true, holder);
    scope.setContent(holder);
    EXPECT_FALSE(inner->paintsBackground());
}

TEST(SectionHeader, TheSubtitleGivesWayFirst)
{
    SectionHeader header(QStringLiteral("本周"), QStringLiteral("共 12 项，其中 3 项已超期需尽快办理"),
        TimelineLegend {{{Qt::red, QStringLiteral("超期")}, {Qt::blue, QStringLiteral("进行")}}});
    header.resize(header.sizeHint());
    EXPECT_EQ(header.shownSubtitle(), header.subtitle());
    // The missing 60 must come out of the subtitle: it is cut and closed with an ellipsis, U+2026.
    header.resize(header.sizeHint().width() - 60, header.height());
    EXPECT_NE(header.shownSubtitle(), header.subtitle());
    EXPECT_TRUE(header.shownSubtitle().endsWith(QChar(0x2026)));
}

TEST(MaterialIcons, EveryNamedIconIsInTheFontAndInThePackageList)
{
    const QStringList used {"add", "arrow_back_ios_new", "bolt", "chat_bubble", "check", "check_circle", "close",
        "devices", "lock_outline", "person_outline", "search", "shield", "visibility", "visibility_off",
        "calendar_month", "inventory_2", "approval", "category"};
    const QFontMetrics fm(MaterialIcons::font(24));
    for (const QString &name : used) {
        const char32_t cp = MaterialIcons::codepoint(name);
        ASSERT_NE(cp, 0u) << name.toStdString();
        EXPECT_TRUE(fm.inFontUcs4(cp)) << name.toStdString();
    }
    EXPECT_EQ(MaterialIcons::codepoint(QStringLiteral("no_such_icon_name")), 0u);

    // The table agrees with the list installed beside the font.
    QFile list(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // The glyph checks above have run by now and their failures still count; the skip leaves out
    // just the comparison with the list.
    if (!list.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the font package's code-point list is not installed";
    const QString text = QString::fromUtf8(list.readAll());
    for (const QString &name : used) {
        // The quotes on both sides bind the whole name, so check does not match the entry of
        // check_circle.
        const QRegularExpression line(QStringLiteral("\"%1\": ([0-9a-f]+),").arg(name));
        const auto m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        EXPECT_EQ(m.captured(1).toUInt(nullptr, 16), MaterialIcons::codepoint(name)) << name.toStdString();
    }
    // Names outside the table come from the list, each with the code point its line gives.
    const QRegularExpression entry(QStringLiteral("^\\s*\"([a-z0-9_]+)\": ([0-9a-f]{4,5}),?\\s*$"),
        QRegularExpression::MultilineOption);
    // Counts the entries compared. If the pattern matched nothing, the loop would pass without a
    // single check, so the total is tested against 1000 below.
    int read = 0;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        EXPECT_EQ(m.captured(2).toUInt(nullptr, 16), MaterialIcons::codepoint(m.captured(1))) << m.captured(1).toStdString();
        ++read;
    }
    EXPECT_GT(read, 1000);
    EXPECT_NE(MaterialIcons::codepoint(QStringLiteral("hourglass_empty")), 0u);
}

// The blur's integer passes give what three floating-point box passes with rounding give, pixel for
// pixel, for radii from none to wide and an image narrower than its blur.
TEST(GaussianBlur, EqualsThreeFloatingPointBoxPassesPixelForPixel)
{
    // Slow model of the blur: three box passes whose widths are the odd numbers around the ideal
    // sqrt(12 * sigma * sigma / 3 + 1). The rounded m says how many passes take the smaller width,
    // to bring the summed variance near that of the Gaussian. For sigma 2 the ideal is 4.12, lower
    // becomes 3 and m is 1.5, rounded to 2, so the widths are 3, 3 and 5.
    const auto reference = [](QImage image, double sigma) {
        const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
        int lower = int(std::floor(ideal));
        // A box needs an odd width to have a centre pixel; an even one would shift the image by
        // half a pixel.
        if (lower % 2 == 0)
            --lower;
        const double m = (12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4);
        const int w = image.width();
        const int h = image.height();
        for (int pass = 0; pass < 3; ++pass) {
            const int r = ((pass < std::lround(m) ? lower : lower + 2) - 1) / 2;
            // Width 1 changes nothing. Sigma 0.8 gives widths 1, 1 and 3, so two of its passes end
            // here.
            if (r <= 0)
                continue;
            for (const bool horizontal : {true, false}) {
                // Results go to a copy, because the windows of later pixels must still read the
                // values from before this direction.
                QImage out = image;
                const int lines = horizontal ? h : w;
                const int len = horizontal ? w : h;
                for (int line = 0; line < lines; ++line) {
                    const auto px = [&](int i) {
                        // Beyond the border the edge pixel repeats, so a window always holds 2r +
                        // 1 samples and the divisor below is right there too.
                        i = std::clamp(i, 0, len - 1);
                        const int x = horizontal ? i : line;
                        const int y = horizontal ? line : i;
                        return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
                    };
                    for (int i = 0; i < len; ++i) {
                        double sum[4] = {0, 0, 0, 0};
                        for (int k = i - r; k <= i + r; ++k) {
                            const QRgb p = px(k);
                            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                        }
                        // Rounding to whole channel values after each direction is part of the
                        // result; carrying fractions into the next pass could give other pixels.
                        const auto c = [&](int at) { return int(std::lround(sum[at] / (2 * r + 1))); };
                        const QRgb v = qRgba(c(0), c(1), c(2), c(3));
                        reinterpret_cast<QRgb *>(out.scanLine(horizontal ? line : i))[horizontal ? i : line] = v;
                    }
                }
                image = out;
            }
        }
        return image;
    };
    QImage source(23, 17, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 7;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            // In a premultiplied image no colour channel may exceed alpha, so red and green are
            // scaled by it and blue is half of it. The first pixel comes out with alpha 204, red
            // 68, green 86 and blue 102.
            const int a = int(seed >> 24);
            reinterpret_cast<QRgb *>(source.scanLine(y))[x]
                = qRgba(a * int((seed >> 8) & 0xFF) / 255, a * int((seed >> 16) & 0xFF) / 255, a / 2, a);
        }
    // Sigma 0.8 leaves a single pass of radius 1, 5.5 gives three of radius 5, and 14.4 gives
    // three of radius 14, whose 29 pixels are wider than the 23 by 17 image.
    for (const double sigma : {0.8, 2.0, 5.5, 14.4}) {
        QImage blurred = source;
        shadowpaint::gaussianBlur(blurred, sigma);
        EXPECT_EQ(blurred, reference(source, sigma)) << "sigma " << sigma;
    }
}

// A text of megabytes (a name brought by a sync) is measured, laid out and spoken only as far as a
// line can show it; text() still gives all of it.
TEST(AppText, AHugeTextIsShownMeasuredAndSpokenOnlyAsFarAsALineGoes)
{
    ThemeScope scope;
    // Ten UTF-16 units repeated 100000 times make a million units, or two megabytes.
    const QString huge = QStringLiteral("关于年度考核的通知 ").repeated(100000);
    // The expected form, cut by hand. A second widget holds it, so sizes are compared between two
    // texts and no pixel count has to be written down that would depend on the font.
    const QString shown = huge.left(AppText::kShownPerLine) + QChar(0x2026);
    auto *text = new AppText(huge, TextStyleSpec {14, 600}, {});
    auto *same = new AppText(shown, TextStyleSpec {14, 600}, {});
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->addWidget(text);
    layout->addWidget(same);
    scope.setContent(column);
    scope.resize(600, 200);
    scope.show();
    EXPECT_EQ(text->text(), huge);
    EXPECT_EQ(text->sizeHint(), same->sizeHint());
    EXPECT_EQ(text->accessibleName(), shown);
    text->setOverflow(AppText::Overflow::Wrap);
    same->setOverflow(AppText::Overflow::Wrap);
    EXPECT_EQ(text->heightForWidth(600), same->heightForWidth(600));
    text->setText(QStringLiteral("短名"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("短名")) << "the spoken name follows the text again";

    // Lines beyond the last shown one are cut, the last shown line ending in an ellipsis.
    QStringList many;
    // The lines must outnumber kShownLines, or nothing would be cut and the ellipsis added to
    // first below would set the two texts apart.
    for (int i = 0; i < 1000; ++i)
        many.append(QStringLiteral("第%1行").arg(i));
    QStringList first(many.mid(0, int(AppText::kShownLines)));
    first.last() += QChar(0x2026);
    text->setText(many.join(QLatin1Char('\n')));
    same->setText(first.join(QLatin1Char('\n')));
    EXPECT_EQ(text->sizeHint(), same->sizeHint());
}

// A text keeps what it laid out for its next paints: whatever changes after a paint (the text, its
// spans, style, overflow, alignment or size), it then shows exactly what a new text made so shows.
TEST(AppText, AfterAnyChangeItPaintsAsANewTextWould)
{
    const QList<TextSpan> spans {{QStringLiteral("本地优先存储，")}, {QStringLiteral("隐私不出院墙"), fixedColor(0xFFE04A3C), 700}};
    struct Settings
    {
        QList<TextSpan> spans {{QStringLiteral("关于年度考核的通知")}};
        TextStyleSpec style {14, 400};
        AppText::Overflow overflow = AppText::Overflow::Ellipsis;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QSize size {300, 40};
    };
    struct Case
    {
        const char *what;
        std::function<void(Settings &)> change;
    };
    const Case cases[] = {
        {"text", [](Settings &s) { s.spans = {{QStringLiteral("第二季度工作总结")}}; }},
        {"spans", [&](Settings &s) { s.spans = spans; }},
        {"style", [](Settings &s) { s.style = {20, 800, 3}; }},
        {"narrower: cut", [](Settings &s) { s.size = {70, 40}; }},
        {"scaled down", [](Settings &s) {
             s.overflow = AppText::Overflow::ScaleDown;
             s.size = {70, 40};
         }},
        {"wrapped", [](Settings &s) {
             s.overflow = AppText::Overflow::Wrap;
             s.size = {60, 90};
         }},
        {"alignment", [](Settings &s) { s.alignment = Qt::AlignRight | Qt::AlignBottom; }},
        {"wrapped, too long to keep shaped", [](Settings &s) {
             // Two units per repeat make a line about 20 units longer than kShownPerLine, so all
             // three lines pass the limit.
             const QString line = QStringLiteral("考核").repeated(AppText::kShownPerLine / 2 + 10);
             s.spans = {{QStringList {line, line, line}.join(QLatin1Char('\n'))}};
             s.overflow = AppText::Overflow::Wrap;
             s.size = {300, 90};
         }},
    };
    // Serves the old and the new widget alike, so the two differ only in what happened to them
    // before.
    auto apply = [](AppText &text, const Settings &s) {
        text.setSpans(s.spans);
        text.setStyle(s.style);
        text.setOverflow(s.overflow);
        text.setAlignment(s.alignment);
        text.resize(s.size);
    };
    for (const Case &c : cases) {
        Settings settings;
        AppText used(QString(), {}, {});
        apply(used, settings);
        // This first paint matters: without it the widget would have no earlier layout that could
        // go stale.
        const QImage before = used.grab().toImage();
        c.change(settings);
        // One change at a time, each followed by a paint: none may leave an old layout behind.
        const auto step = [&](auto &&setOne) {
            setOne();
            (void)used.grab();
        };
        // All five setters run in each case, though mostly with the value already set; that too
        // must leave the picture right.
        step([&] { used.setSpans(settings.spans); });
        step([&] { used.setStyle(settings.style); });
        step([&] { used.setOverflow(settings.overflow); });
        step([&] { used.setAlignment(settings.alignment); });
        step([&] { used.resize(settings.size); });
        AppText fresh(QString(), {}, {});
        apply(fresh, settings);
        const QImage after = fresh.grab().toImage();
        // Guards the next check: if a change made no visible difference, a stale layout would pass
        // unnoticed.
        EXPECT_NE(after, before) << c.what << ": the change shows";
        EXPECT_EQ(used.grab().toImage(), after) << c.what;
    }
}
