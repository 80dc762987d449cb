/*
 * Covers pointer menus, the scripted double's handling of menus and named sheets, a route reset,
 * and the long press and double tap recognisers. The dialog tests watch a pending answer, act on
 * widgets or queued replies, then settle before reading the result. The recogniser tests install a
 * ManualClock before creating the recogniser and count its signals with QSignalSpy, so holds and
 * gaps are exact and do not depend on real time.
 */
#include "platform/async/clock.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "platform/ui_test_helpers.h"
#include "support/gestures.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown window with a navigator filling it and one page. The window is the navigator's Qt parent
// and deletes it, so window must be declared first and outlive each use of nav.
struct Window
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::Navigator *nav = new ui::Navigator(window.get());

    explicit Window(QSize size = QSize(800, 600))
    {
        window->resize(size);
        nav->setGeometry(QRect(QPoint(0, 0), size));
        (void)nav->push(new QLabel(QStringLiteral("home")), {QStringLiteral("/"), {}});
        window->show();
    }
    template<typename W = QWidget> W *find(const QString &key) const { return nav->findChild<W *>(key); }
};

// The three rows cover three states: plain, disabled and marked. The second false on "undo" is
// what disables it, as the button state and the recorded disabledIds confirm.
ui::MenuRequest taskMenu(QPoint global)
{
    ui::MenuRequest r;
    r.name = QStringLiteral("task-menu");
    r.globalPos = global;
    r.title = QStringLiteral("已选 2");
    r.actions = {{QStringLiteral("done"), QStringLiteral("办结")},
        {QStringLiteral("undo"), QStringLiteral("撤销办结"), false, false},
        {QStringLiteral("delete"), QStringLiteral("删除"), true}};
    return r;
}

} // namespace

TEST(DialogServiceMenu, OpensAtThePointerStaysInsideTheWindowAndAnswersTheChosenRow)
{
    struct Case
    {
        QPoint at; // in the navigator
        bool flipsLeft;
        bool flipsUp;
    };
    // The window is 800 by 600 and the card at least 176 wide. At x 790 only 10 pixels remain to
    // the right, so the card opens leftwards; at y 590 only 10 remain below, so it opens upwards.
    const Case cases[] = {{{100, 100}, false, false}, {{790, 100}, true, false}, {{100, 590}, false, true}};
    for (const auto &c : cases) {
        Window w;
        // The request takes a global position, while the checks below compare in navigator
        // coordinates.
        auto answer = uitest::watch(w.nav->dialogs().showMenu(taskMenu(w.nav->mapToGlobal(c.at))));
        auto *card = w.find(QStringLiteral("menu-card"));
        ASSERT_NE(card, nullptr);
        // Lets pending events run once before the card's geometry is read.
        QTest::qWait(0);
        const QRect r = card->geometry();
        EXPECT_GE(r.width(), 176);
        EXPECT_LE(r.width(), 320);
        // A right edge left of the pointer means that the card lies wholly on its left; the next
        // check does the same for above.
        EXPECT_EQ(r.right() < c.at.x(), c.flipsLeft) << r.x();
        EXPECT_EQ(r.bottom() < c.at.y(), c.flipsUp) << r.y();
        EXPECT_TRUE(QRect(QPoint(0, 0), w.nav->size()).contains(r));
        EXPECT_EQ(w.find<QLabel>(QStringLiteral("menu-title"))->text(), QStringLiteral("已选 2"));
        EXPECT_FALSE(w.find<QPushButton>(QStringLiteral("menu-undo"))->isEnabled());
        QTest::mouseClick(w.find<QPushButton>(QStringLiteral("menu-delete")), Qt::LeftButton);
        ASSERT_TRUE(uitest::settle(answer));
        // value_or turns a missing choice into an empty string, which fails the comparison instead
        // of dereferencing an empty optional.
        EXPECT_EQ(answer->value->value_or(QString()), QStringLiteral("delete"));
    }
}

TEST(DialogServiceMenu, AClickBesideTheMenuAnswersNothing)
{
    Window w;
    auto answer = uitest::watch(w.nav->dialogs().showMenu(taskMenu(w.nav->mapToGlobal(QPoint(100, 100)))));
    // The card opens near x 100 and is at most 320 wide, so x 600 lies well beside it.
    QTest::mouseClick(w.nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(600, 500));
    ASSERT_TRUE(uitest::settle(answer));
    EXPECT_FALSE(answer->value->has_value());
    EXPECT_FALSE(w.nav->hasModal());
}

TEST(ScriptedDialogService, MenusAreAnsweredByNameAndRefuseDisabledOrAbsentRows)
{
    struct Case
    {
        std::optional<QString> answer;
        bool throws;
    };
    // nullopt is a valid reply and means dismissal. "undo" is in the menu but disabled and "nope"
    // is absent; both make the awaiting code fail.
    const Case cases[] = {{QStringLiteral("done"), false}, {std::nullopt, false}, {QStringLiteral("undo"), true},
        {QStringLiteral("nope"), true}};
    for (const auto &c : cases) {
        ui::ScriptedDialogService s;
        s.answerMenu(c.answer);
        auto out = uitest::watch(s.showMenu(taskMenu({})));
        ASSERT_TRUE(uitest::settle(out));
        EXPECT_EQ(static_cast<bool>(out->error), c.throws);
        // A failed request has no value to compare, so this is checked only on success.
        if (!c.throws) {
            EXPECT_EQ(*out->value, c.answer);
        }
        // The request is recorded even when its scripted answer is refused.
        ASSERT_EQ(s.requests().size(), 1);
        EXPECT_EQ(s.requests().front().kind, ui::ScriptedDialogService::Kind::Menu);
        EXPECT_EQ(s.requests().front().name, QStringLiteral("task-menu"));
        EXPECT_EQ(s.requests().front().disabledIds, QStringList {QStringLiteral("undo")});
    }
}

TEST(ScriptedDialogService, NamedSheetsOpenForRealWhileQuestionsStayScripted)
{
    Window w;
    auto scripted = std::make_shared<ui::ScriptedDialogService>();
    // Sheets with this name are passed on to the real navigator; other requests still take queued
    // answers.
    scripted->openForReal(QStringLiteral("edit-sheet"), w.nav);
    // From here on dialogs() leads to the double, so the code under test needs no change to use
    // it.
    w.nav->setDialogService(scripted);
    auto sheet = uitest::watch(w.nav->dialogs().showBottomSheet(QStringLiteral("edit-sheet"), [] {
        auto *b = new QPushButton(QStringLiteral("保存"));
        b->setObjectName(QStringLiteral("save"));
        QObject::connect(b, &QPushButton::clicked, b, [b] { ui::closeEnclosingRoute(b, 7); });
        return b;
    }));
    auto *save = w.find<QPushButton>(QStringLiteral("save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(w.nav->topKind(), ui::Navigator::RouteKind::BottomSheet);
    // The confirm is asked while the sheet is open and is answered from the queue. It leaves the
    // sheet alone, so the save button can still be clicked afterwards.
    scripted->answerConfirm(true);
    auto asked = uitest::watch(w.nav->dialogs().confirm({}));
    ASSERT_TRUE(uitest::settle(asked));
    EXPECT_TRUE(*asked->value);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(uitest::settle(sheet));
    EXPECT_EQ(sheet->value->toInt(), 7);

    // "other" was not registered with openForReal, so its result comes from the queue, not from a
    // click.
    scripted->answerDialog(QStringLiteral("other"), 3);
    auto other = uitest::watch(w.nav->dialogs().showBottomSheet(QStringLiteral("other"), [] { return new QWidget; }));
    ASSERT_TRUE(uitest::settle(other));
    EXPECT_EQ(other->value->toInt(), 3);
}

TEST(DialogService, ConfirmCarriesBothButtonKeys)
{
    Window w;
    ui::ConfirmRequest r;
    // These keys become the object names of the buttons, in place of the default "dialog-confirm"
    // and "dialog-cancel".
    r.confirmKey = QStringLiteral("del-ok");
    r.cancelKey = QStringLiteral("del-cancel");
    auto answer = uitest::watch(w.nav->dialogs().confirm(r));
    ASSERT_NE(w.find<QPushButton>(QStringLiteral("del-ok")), nullptr);
    QTest::mouseClick(w.find<QPushButton>(QStringLiteral("del-cancel")), Qt::LeftButton);
    ASSERT_TRUE(uitest::settle(answer));
    EXPECT_FALSE(*answer->value);
}

TEST(Navigator, PushNamedAndRemoveAllLeavesOnlyTheNewPage)
{
    Window w;
    w.nav->addRoute(QStringLiteral("/a"), [](const ui::RouteSettings &) { return new QLabel(QStringLiteral("a")); });
    w.nav->addRoute(QStringLiteral("/login"), [](const ui::RouteSettings &) { return new QLabel(QStringLiteral("l")); });
    // The page and the dialog above it are both still open when the stack is cleared, so each has
    // a pending result that must complete with null.
    auto page = uitest::watch(w.nav->pushNamed(QStringLiteral("/a")));
    auto dialog = uitest::watch(w.nav->showDialog(new QLabel(QStringLiteral("d"))));
    (void)w.nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
    EXPECT_EQ(w.nav->depth(), 1);
    EXPECT_EQ(w.nav->currentRouteName(), QStringLiteral("/login"));
    // The home page is gone as well, which leaves the login page as the first page, and that one
    // cannot be popped.
    EXPECT_FALSE(w.nav->canPop());
    ASSERT_TRUE(uitest::settle(page));
    ASSERT_TRUE(uitest::settle(dialog));
    EXPECT_FALSE(page->value->isValid());
    EXPECT_FALSE(dialog->value->isValid());
}

TEST(LongPressRecognizer, FiresAfterTheHoldUnlessThePointerWandersOrLetsGo)
{
    enum class Then { Hold, ReleaseEarly, WanderEarly, SmallMove };
    struct Case
    {
        Then then;
        bool starts;
    };
    // Releasing at 300 ms prevents the start and 500 ms is enough for it. A move of 20 pixels
    // cancels the hold, while one of 10 by 10, about 14 pixels, is tolerated.
    const Case cases[] = {{Then::Hold, true}, {Then::ReleaseEarly, false}, {Then::WanderEarly, false},
        {Then::SmallMove, true}};
    for (const auto &c : cases) {
        async::ManualClock clock;
        async::ScopedClock scope(&clock);
        QWidget target;
        target.resize(200, 200);
        target.show();
        ui::LongPressRecognizer recognizer(&target);
        QSignalSpy started(&recognizer, &ui::LongPressRecognizer::started);
        QSignalSpy ended(&recognizer, &ui::LongPressRecognizer::ended);
        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(50, 50));
        clock.advance(300);
        if (c.then == Then::ReleaseEarly)
            QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(50, 50));
        if (c.then == Then::WanderEarly)
            QTest::mouseMove(&target, QPoint(50, 70));
        if (c.then == Then::SmallMove)
            QTest::mouseMove(&target, QPoint(60, 60));
        // Brings the total hold to 500 ms, counted from the press.
        clock.advance(200);
        EXPECT_EQ(started.count(), c.starts ? 1 : 0);
        // In these cases the press counts as consumed exactly when it turned into a long press.
        EXPECT_EQ(recognizer.consumedClick(), c.starts);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(60, 60));
        // ended pairs with started, so a release after a press that never became a hold emits
        // nothing.
        EXPECT_EQ(ended.count(), c.starts ? 1 : 0);
    }
}

TEST(DoubleTapRecognizer, TwoTapsCountOnlyWithinTheWindowAndTheDistance)
{
    struct Case
    {
        qint64 gapMs;
        QPoint second;
        int expected;
    };
    // The first tap is at 20,20. A gap of 299 ms counts and 301 does not; 90 pixels apart counts
    // and 110 does not.
    const Case cases[] = {{50, {20, 20}, 1}, {299, {110, 20}, 1}, {301, {20, 20}, 0}, {50, {130, 20}, 0}};
    for (const auto &c : cases) {
        async::ManualClock clock;
        async::ScopedClock scope(&clock);
        QWidget target;
        target.resize(300, 100);
        target.show();
        ui::DoubleTapRecognizer recognizer(&target);
        QSignalSpy taps(&recognizer, &ui::DoubleTapRecognizer::doubleTapped);
        QTest::mouseClick(&target, Qt::LeftButton, {}, QPoint(20, 20));
        // This clock alone sets the gap the recogniser sees: the 50 ms case still counts although
        // the second click is given a delay of 1000.
        clock.advance(c.gapMs);
        // Far enough apart in Qt's own timestamps that no synthesised double click is involved.
        QTest::mouseClick(&target, Qt::LeftButton, {}, c.second, 1000);
        EXPECT_EQ(taps.count(), c.expected) << c.gapMs;
    }
}

TEST(Gestures, TestHelpersDriveTheRecognisers)
{
    async::ManualClock clock;
    async::ScopedClock scope(&clock);
    QWidget target;
    target.resize(100, 100);
    target.show();
    ui::LongPressRecognizer press(&target);
    ui::DoubleTapRecognizer tap(&target);
    QSignalSpy started(&press, &ui::LongPressRecognizer::started);
    QSignalSpy taps(&tap, &ui::DoubleTapRecognizer::doubleTapped);
    testsupport::longPress(&target, QPoint(10, 10), &clock);
    // Separates the two gestures, so that the press of the long hold cannot pair with the first of
    // the two taps.
    clock.advance(1000);
    testsupport::doubleTap(&target, QPoint(10, 10), &clock);
    // Both recognisers share one widget. The double tap must not add a second start, nor the hold
    // add a tap pair.
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(taps.count(), 1);
}
