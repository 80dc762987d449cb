// The keyboard on the screens a user spends the most time in: Tab walks the controls in the order
// they are shown and stays inside an open sheet or dialog, Return and Space act on the focused
// control, and Escape closes the topmost sheet or dialog and gives the focus back.
#include "pages/widgets/task_edit/task_edit_sheet.h"

#include "screen_walk_fixture.h"

#include <QApplication>

namespace {

struct Keyboard : screenwalk::ScreenWalkFixture
{
    void bootActive(QSize size)
    {
        boot(size);
        scope->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    }

    // The window is active again after the screen is built (offscreen, building some screens
    // leaves no window active).
    QWidget *openActive(const QString &name, const QVariant &argument = {})
    {
        QWidget *screen = open(name, argument);
        scope->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(scope.get()));
        return screen;
    }

    static QString keyOf(const QWidget *w)
    {
        if (!w)
            return QStringLiteral("(none)");
        // A field's editor speaks for the field it is the focus of.
        while (w->objectName().isEmpty() && w->parentWidget() && w->parentWidget()->focusProxy() == w)
            w = w->parentWidget();
        if (!w->objectName().isEmpty())
            return w->objectName();
        for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            if (!up->objectName().isEmpty())
                return up->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
        return QString::fromLatin1(w->metaObject()->className());
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Nothing focused yet: the key goes to the screen, as to a window nothing in has the focus.
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            focus = nav()->currentPage();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        settle();
    }

    // The keys that take the focus on each of n presses of Tab (or Shift+Tab).
    QStringList tabs(int n, bool back = false)
    {
        QStringList seen;
        for (int i = 0; i < n; ++i) {
            press(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            seen << keyOf(QApplication::focusWidget());
        }
        return seen;
    }

    // Presses Tab until the focus is on the key; false after a full round without it.
    bool tabTo(const QString &key, int most = 80)
    {
        for (int i = 0; i < most; ++i) {
            if (keyOf(QApplication::focusWidget()) == key)
                return true;
            press(Qt::Key_Tab);
        }
        return keyOf(QApplication::focusWidget()) == key;
    }

    static qsizetype at(const QStringList &order, const QString &key) { return order.indexOf(key); }

    bool inside(const QString &key) const
    {
        QWidget *focus = QApplication::focusWidget();
        QWidget *area = find(key);
        return focus && area && (focus == area || area->isAncestorOf(focus));
    }
};

} // namespace

TEST_F(Keyboard, TheTaskDetailTabsFromTheBackButtonToTheActionBarAndReturnActs)
{
    bootActive(QSize(390, 844));
    ASSERT_NE(open(routes::taskDetail, QVariant(taskId)), nullptr);
    const QStringList order = tabs(60);
    const QString trace = order.join(QStringLiteral(" → "));
    ASSERT_GE(at(order, QStringLiteral("detail-back-btn")), 0) << trace.toStdString();
    ASSERT_GE(at(order, QStringLiteral("bar-edit")), 0) << trace.toStdString();
    ASSERT_GE(at(order, QStringLiteral("bar-done")), 0) << trace.toStdString();
    // Reading order: the back button, the task's cards, then the bar at the foot.
    EXPECT_LT(at(order, QStringLiteral("detail-back-btn")), at(order, QStringLiteral("bar-edit"))) << trace.toStdString();
    EXPECT_LT(at(order, QStringLiteral("bar-edit")), at(order, QStringLiteral("bar-done"))) << trace.toStdString();

    ASSERT_TRUE(tabTo(QStringLiteral("bar-done")));
    press(Qt::Key_Return);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return testsupport::await(db->taskDao().getById(taskId))->status == TaskStatus::done;
    }));
}

TEST_F(Keyboard, TheEditSheetKeepsTabInsideInReadingOrderAndEscapeClosesTheTopmostFirst)
{
    bootActive(QSize(1440, 900));
    ASSERT_NE(open(routes::taskDetail, QVariant(taskId)), nullptr);
    ASSERT_TRUE(tabTo(QStringLiteral("bar-edit")));
    const int depth = nav()->depth();
    press(Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->depth() == depth + 1 && has(QStringLiteral("edit-submit")); }));
    for (int i = 0; i < 5; ++i)
        settle();

    QStringList order;
    for (int i = 0; i < 80; ++i) {
        press(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        order << keyOf(focus);
        bool inSheet = false;
        for (QWidget *up = focus; up && !inSheet; up = up->parentWidget())
            inSheet = qobject_cast<TaskEditSheet *>(up) != nullptr;
        EXPECT_TRUE(inSheet) << "left the sheet: " << order.last().toStdString();
    }
    const QString trace = order.join(QStringLiteral(" → "));
    const qsizetype name = at(order, QStringLiteral("edit-name-field"));
    const qsizetype deadline = at(order, QStringLiteral("edit-deadline-box"));
    const qsizetype submit = at(order, QStringLiteral("edit-submit"));
    ASSERT_GE(name, 0) << trace.toStdString();
    ASSERT_GE(deadline, 0) << trace.toStdString();
    ASSERT_GE(submit, 0) << trace.toStdString();
    EXPECT_LT(name, deadline) << trace.toStdString();
    EXPECT_LT(deadline, submit) << trace.toStdString();
    // Round and round: the stop after the last is the first again, and Shift+Tab steps back.
    const qsizetype round = order.indexOf(order.first(), 1);
    ASSERT_GT(round, 0) << trace.toStdString();
    const QString before = keyOf(QApplication::focusWidget());
    tabs(1);
    EXPECT_EQ(tabs(1, true).first(), before);

    // With a changed name Escape asks first; Escape on the question closes only the question.
    ASSERT_TRUE(tabTo(QStringLiteral("edit-name-field")));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    settle();
    press(Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->depth() == depth + 2; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->depth() == depth + 1; }));
    EXPECT_TRUE(has(QStringLiteral("edit-submit")));
    EXPECT_TRUE(inside(QStringLiteral("task-edit-form"))) << keyOf(QApplication::focusWidget()).toStdString();
}

TEST_F(Keyboard, TheSettingsHubTabsThroughItsGroupsAndEscapeClosesTheGroupDialog)
{
    bootActive(QSize(1440, 900));
    ASSERT_NE(openActive(routes::settings), nullptr);
    const QStringList order = tabs(20);
    const QString trace = order.join(QStringLiteral(" → "));
    const QStringList groups {QStringLiteral("settings-group-account"), QStringLiteral("settings-group-data"),
        QStringLiteral("settings-group-general"), QStringLiteral("settings-group-update"),
        QStringLiteral("settings-group-help"), QStringLiteral("logout-button")};
    qsizetype last = -1;
    for (const QString &key : groups) {
        const qsizetype i = at(order, key);
        EXPECT_GT(i, last) << key.toStdString() << "\n" << trace.toStdString();
        last = std::max(last, i);
    }

    ASSERT_TRUE(tabTo(QStringLiteral("settings-group-general")));
    const int depth = nav()->depth();
    press(Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return has(QStringLiteral("settings-page-dialog")); }));
    EXPECT_EQ(nav()->depth(), depth + 1);
    scope->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    EXPECT_TRUE(inside(QStringLiteral("settings-page-dialog"))) << keyOf(QApplication::focusWidget()).toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav()->depth() == depth; }));
    EXPECT_EQ(keyOf(QApplication::focusWidget()), QStringLiteral("settings-group-general"));
}

namespace {
struct KeyboardAtWidth : Keyboard, ::testing::WithParamInterface<QSize>
{
};
} // namespace

TEST_P(KeyboardAtWidth, TheRingMarksWhereTabLeftTheFocusAndAClickHidesIt)
{
    bootActive(GetParam());
    ASSERT_NE(openActive(routes::settings), nullptr);
    ASSERT_TRUE(tabTo(QStringLiteral("settings-group-general")));
    QTest::qWait(20);
    QWidget *row = find(QStringLiteral("settings-group-general"));
    auto *ring = scope->findChild<QWidget *>(QStringLiteral("keyboard-focus-ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(QRect(row->mapTo(scope.get(), QPoint(0, 0)), row->size())));
    const QString width = GetParam().width() > 420 ? QStringLiteral("desktop") : QStringLiteral("phone");
    testsupport::saveScreenshot(scope.get(), QStringLiteral("keyboard-focus-settings-") + width + QStringLiteral("-light"));
    setDark(true);
    ASSERT_TRUE(tabTo(QStringLiteral("settings-group-update")));
    QTest::qWait(20);
    EXPECT_TRUE(ring->isVisible());
    testsupport::saveScreenshot(scope.get(), QStringLiteral("keyboard-focus-settings-") + width + QStringLiteral("-dark"));

    // Focus that a click gives shows no ring.
    find(QStringLiteral("settings-group-account"))->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_FALSE(ring->isVisible());
}

INSTANTIATE_TEST_SUITE_P(BothWidths, KeyboardAtWidth, ::testing::Values(QSize(1440, 900), QSize(390, 844)),
    [](const auto &info) { return info.param.width() > 420 ? std::string("desktop") : std::string("phone"); });
