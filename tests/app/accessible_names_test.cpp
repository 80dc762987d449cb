// What a screen reader gets on every screen: each route of the table is opened through the root
// navigator at the desktop and the phone width, and every visible widget that paints text or
// takes a click must give Qt's accessible interface a name. The phone's five tabs are walked too.
#include "design_system/components/app_text.h"

#include "screen_walk_fixture.h"

#include <QAccessible>
#include <QPainter>

namespace {

// A label that paints its text and tells nobody.
class BareLabel : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // The drawn text must match the one quoted in the expected reason further down. Q_OBJECT and
    // the moc include at the end of the file give the class its own name in the report; without
    // them it would appear as QWidget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("待办 3"));
    }
};

using AccessibleNames = screenwalk::ScreenWalkFixture;

// Adds a window size parameter to the shared fixture, so the parameterised test uses the same
// walking and auditing helpers as the plain ones.
struct AccessibleNamesAtWidth : AccessibleNames, ::testing::WithParamInterface<QSize>
{
};

} // namespace

TEST_P(AccessibleNamesAtWidth, EveryRouteNamesWhatItPaintsAndWhatTakesAClick)
{
    boot(GetParam());
    // Gaps from all routes are gathered before the check, so one failing run lists every unnamed
    // widget found instead of stopping at the first screen.
    const QStringList gaps = walkAllRoutes();
    EXPECT_TRUE(gaps.isEmpty()) << gaps.size() << " unnamed:\n" << gaps.join(QLatin1Char('\n')).toStdString();
}

// The suffix is derived from the width: 1440 is above 420 and gives "desktop", 390 gives "phone".
// Two sizes on the same side of 420 would produce duplicate test names.
INSTANTIATE_TEST_SUITE_P(BothWidths, AccessibleNamesAtWidth, ::testing::Values(QSize(1440, 900), QSize(390, 844)),
    [](const auto &info) { return info.param.width() > 420 ? std::string("desktop") : std::string("phone"); });

TEST_F(AccessibleNames, ThePhonesFiveTabsNameEverything)
{
    boot(QSize(390, 844));
    QStringList gaps;
    for (int tab = 0; tab < 5; ++tab) {
        click(QStringLiteral("home-tab-") + QString::number(tab));
        // Five rounds of settling and a 20 ms wait give each tab at least about 100 ms for delayed
        // content to arrive before the audit.
        for (int i = 0; i < 5; ++i) {
            settle();
            QTest::qWait(20);
        }
        gaps += audit(QStringLiteral("tab ") + QString::number(tab), nav()->currentPage());
    }
    EXPECT_TRUE(gaps.isEmpty()) << gaps.size() << " unnamed:\n" << gaps.join(QLatin1Char('\n')).toStdString();
}

// Checks the audit itself, so that an empty list in the route walk means something: it plants two
// unnamed widgets, expects exactly those, then names them and expects none.
TEST_F(AccessibleNames, AnUnnamedPaintedLabelOrTapTargetIsListedByClassAndKey)
{
    boot(QSize(1440, 900));
    QWidget *screen = open(routes::stats);
    ASSERT_NE(screen, nullptr);
    // The screen must start without gaps, or the count of two below could not be put down to the
    // planted widgets.
    ASSERT_TRUE(testsupport::unnamedWidgets(screen).isEmpty())
        << testsupport::describeGaps(testsupport::unnamedWidgets(screen)).toStdString();

    auto *label = new BareLabel(screen);
    label->setObjectName(QStringLiteral("bare-label"));
    label->setGeometry(10, 10, 120, 30);
    label->show();
    // Gets no object name on purpose, so its key has to be built from the parent's name. The
    // pointing-hand cursor is the only thing that marks it as taking a click.
    auto *tap = new QWidget(screen);
    tap->setGeometry(10, 50, 40, 40);
    tap->setCursor(Qt::PointingHandCursor);
    tap->show();
    const QList<testsupport::A11yGap> gaps = testsupport::unnamedWidgets(screen);
    // The entries are compared by position, in the order the two widgets were created.
    ASSERT_EQ(gaps.size(), 2) << testsupport::describeGaps(gaps).toStdString();
    EXPECT_EQ(gaps[0].className, QStringLiteral("BareLabel"));
    EXPECT_EQ(gaps[0].key, QStringLiteral("bare-label"));
    EXPECT_EQ(gaps[0].why, QStringLiteral("paints \"待办 3\""));
    EXPECT_EQ(gaps[1].className, QStringLiteral("QWidget"));
    EXPECT_EQ(gaps[1].key, screen->objectName() + QStringLiteral("/…"));
    EXPECT_EQ(gaps[1].why, QStringLiteral("takes a click"));

    // Named, both speak; the design system's painted text names itself and follows its text.
    label->setAccessibleName(QStringLiteral("待办 3"));
    tap->setAccessibleName(QStringLiteral("新建任务"));
    auto *text = new AppText(QStringLiteral("进行中"), {}, {}, screen);
    text->setGeometry(10, 100, 80, 20);
    text->show();
    EXPECT_TRUE(testsupport::unnamedWidgets(screen).isEmpty());
    // The interface belongs to Qt and must not be deleted here. The same pointer is asked again
    // after setText, which shows that the name follows the text rather than being fixed at
    // creation.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("进行中"));
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    text->setText(QStringLiteral("在办 10"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("在办 10"));
}

TEST_F(AccessibleNames, ATopBarBackButtonSpeaksAndOneWithoutItsNameIsListed)
{
    boot(QSize(390, 844));
    QWidget *screen = open(routes::knowledge);
    ASSERT_NE(screen, nullptr);
    QWidget *back = screen->findChild<QWidget *>(QStringLiteral("topbar-back-btn"));
    ASSERT_NE(back, nullptr);
    // Visibility is required first, because the audit looks at visible widgets and a hidden button
    // would prove nothing.
    ASSERT_TRUE(back->isVisible());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(back);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("返回"));
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(testsupport::unnamedWidgets(screen).isEmpty())
        << testsupport::describeGaps(testsupport::unnamedWidgets(screen)).toStdString();

    // Removing only the name leaves the button otherwise unchanged, so the single gap comes from
    // the missing name. It has no painted text to report, hence the click as the reason.
    back->setAccessibleName(QString());
    const QList<testsupport::A11yGap> gaps = testsupport::unnamedWidgets(screen);
    ASSERT_EQ(gaps.size(), 1) << testsupport::describeGaps(gaps).toStdString();
    EXPECT_EQ(gaps[0].key, QStringLiteral("topbar-back-btn"));
    EXPECT_EQ(gaps[0].why, QStringLiteral("takes a click"));
}

#include "accessible_names_test.moc"
