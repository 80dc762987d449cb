/*
 * Checks dialog requests against two services: the real one, whose dialogs open as navigator
 * routes and are worked by clicking widgets found by object name, and a scripted double that
 * replies from a queue. In both cases uitest::watch takes the pending answer, the test acts, and
 * uitest::settle must succeed before the value or error is read. For optional answers the outer
 * value says that the request finished and the inner one says whether the user chose anything.
 */
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scripted_dialog_service.h"

#include "platform/ui_test_helpers.h"
#include "support/test_env.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown window with one page, so that dialogs have something to sit above. The window owns the
// navigator as its Qt parent, which is why nav is a raw pointer. Members are initialised in
// declaration order, so window has to stay above nav.
struct ServiceFixture
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::Navigator *nav = new ui::Navigator(window.get());

    // The size affects how sheets open: the 390 wide window below gets a bottom sheet, the 900
    // wide one a dialog.
    explicit ServiceFixture(QSize size = QSize(800, 600))
    {
        window->resize(size);
        // No layout manages the navigator, so it is given the window's rectangle by hand.
        nav->setGeometry(QRect(QPoint(0, 0), size));
        (void)nav->push(new QLabel(QStringLiteral("home")), {QStringLiteral("/"), {}});
        window->show();
    }
    ui::DialogService &dialogs() { return nav->dialogs(); }
    // Searches the navigator's whole subtree by type and object name, and gives null when nothing
    // matches.
    template<typename W = QWidget> W *find(const QString &key) const { return nav->findChild<W *>(key); }
    void click(const QString &key) const
    {
        // ASSERT_NE returns only from this method. A missing button is reported as a failure, but
        // the calling test carries on to its next check.
        auto *b = find<QPushButton>(key);
        ASSERT_NE(b, nullptr) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

ui::ConfirmRequest deleteRequest()
{
    ui::ConfirmRequest r;
    r.title = QStringLiteral("删除任务");
    r.message = QStringLiteral("删除后可在回收站找回。");
    r.confirmText = QStringLiteral("删除");
    r.destructive = true;
    return r;
}

} // namespace

TEST(DialogService, ConfirmIsYesOnlyThroughTheConfirmButton)
{
    // PoppedElsewhere stands for a route closed by other code with a result that did not come from
    // the dialog's own buttons.
    enum class Way { Confirm, Cancel, Barrier, Escape, PoppedElsewhere };
    struct Case
    {
        Way way;
        bool expected;
    };
    const Case cases[] = {{Way::Confirm, true}, {Way::Cancel, false}, {Way::Barrier, false}, {Way::Escape, false},
        {Way::PoppedElsewhere, false}};
    for (const auto &c : cases) {
        // A new window for each case keeps a dialog that failed to close from affecting the next
        // one.
        ServiceFixture f;
        auto answer = uitest::watch(f.dialogs().confirm(deleteRequest()));
        ASSERT_TRUE(f.nav->hasModal());
        auto *title = f.find<QLabel>(QStringLiteral("dialog-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("删除任务"));
        EXPECT_EQ(f.find<QPushButton>(QStringLiteral("dialog-confirm"))->text(), QStringLiteral("删除"));
        switch (c.way) {
        case Way::Confirm:
            f.click(QStringLiteral("dialog-confirm"));
            break;
        case Way::Cancel:
            f.click(QStringLiteral("dialog-cancel"));
            break;
        case Way::Barrier:
            // The card is centred, so a point 3 pixels from the corner of the route widget falls
            // on the barrier around it.
            QTest::mouseClick(f.nav->topRouteWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Way::Escape:
            // The key goes to the focused widget, as real typing would, and falls back to the
            // route widget when nothing has focus.
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : f.nav->topRouteWidget(), Qt::Key_Escape);
            break;
        case Way::PoppedElsewhere:
            // A non-empty string like this one converts to true in a QVariant, so the false
            // expected here shows that a foreign result is not taken for consent.
            f.nav->pop(QStringLiteral("anything"));
            break;
        }
        ASSERT_TRUE(uitest::settle(answer));
        EXPECT_EQ(*answer->value, c.expected) << "way " << static_cast<int>(c.way);
        EXPECT_FALSE(f.nav->hasModal());
    }
}

TEST(DialogService, CancelComesFirstAndConfirmLast)
{
    ServiceFixture f;
    (void)f.dialogs().confirm(deleteRequest());
    auto *cancel = f.find<QPushButton>(QStringLiteral("dialog-cancel"));
    auto *confirm = f.find<QPushButton>(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(cancel && confirm);
    // The x of a button is relative to its parent, so both are mapped into the navigator before
    // they are compared.
    EXPECT_LT(cancel->mapTo(f.nav, QPoint()).x(), confirm->mapTo(f.nav, QPoint()).x());
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
}

TEST(DialogService, ATypedWordEnablesConfirmOnlyWhenItMatchesExactlyAfterTrimming)
{
    ServiceFixture f;
    ui::ConfirmRequest r = deleteRequest();
    r.requiredWord = QStringLiteral("清空");
    auto answer = uitest::watch(f.dialogs().confirm(r));
    auto *field = f.find<QLineEdit>(QStringLiteral("dialog-word-field"));
    auto *confirm = f.find<QPushButton>(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(field && confirm);
    struct Case
    {
        QString typed;
        bool enabled;
    };
    // An empty field, a part of the word and a longer text keep the button disabled, while spaces
    // around the right word are ignored. The last case must be an enabling one, because the click
    // after the loop relies on the text it leaves behind.
    const Case cases[] = {{QString(), false}, {QStringLiteral("清"), false}, {QStringLiteral("清空了"), false},
        {QStringLiteral("  清空 "), true}, {QStringLiteral("清空"), true}};
    for (const auto &c : cases) {
        field->setText(c.typed);
        EXPECT_EQ(confirm->isEnabled(), c.enabled) << c.typed.toStdString();
    }
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(uitest::settle(answer));
    EXPECT_TRUE(*answer->value);
}

TEST(DialogService, TextPromptGivesTheTypedTextOrNothing)
{
    ServiceFixture f;
    ui::TextPromptRequest r;
    r.title = QStringLiteral("重命名");
    r.initialText = QStringLiteral("旧名");
    // With this off, a text of spaces counts as empty too, as the three spaces below show.
    r.allowEmpty = false;
    auto typed = uitest::watch(f.dialogs().promptText(r));
    auto *field = f.find<QLineEdit>(QStringLiteral("dialog-text-field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("旧名"));
    field->setText(QStringLiteral("   "));
    EXPECT_FALSE(f.find<QPushButton>(QStringLiteral("dialog-confirm"))->isEnabled());
    // Return is a second way to accept, beside the button, and has to obey the same check.
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a wrongly accepted answer the chance to arrive before the test asserts that there is
    // none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(typed->done) << "Return must not accept a blank name";
    field->setText(QStringLiteral(" 新名"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(uitest::settle(typed));
    // The leading space survives: trimming serves only the blank check and does not alter the text
    // handed back.
    EXPECT_EQ(*typed->value, std::optional<QString>(QStringLiteral(" 新名")));

    auto cancelled = uitest::watch(f.dialogs().promptText(r));
    f.click(QStringLiteral("dialog-cancel"));
    ASSERT_TRUE(uitest::settle(cancelled));
    // Cancelling gives nullopt rather than an empty string, so callers can tell leaving the prompt
    // from typing nothing.
    EXPECT_EQ(*cancelled->value, std::nullopt);
}

TEST(DialogService, DatePickGivesTheSelectedDayWithinItsRange)
{
    ServiceFixture f;
    ui::DatePickRequest r;
    r.initial = QDate(2024, 3, 15);
    r.minimum = QDate(2024, 3, 1);
    r.maximum = QDate(2024, 3, 31);
    auto picked = uitest::watch(f.dialogs().pickDate(r));
    auto *calendar = f.find<QCalendarWidget>(QStringLiteral("dialog-calendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 15));
    // QCalendarWidget clamps a selection to its range, so 2 April becomes 31 March, the maximum.
    calendar->setSelectedDate(QDate(2024, 4, 2));
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 31)) << "a day past the range is not offered";
    calendar->setSelectedDate(QDate(2024, 3, 20));
    f.click(QStringLiteral("dialog-confirm"));
    ASSERT_TRUE(uitest::settle(picked));
    EXPECT_EQ(*picked->value, std::optional<QDate>(QDate(2024, 3, 20)));

    auto dismissed = uitest::watch(f.dialogs().pickDate(r));
    f.click(QStringLiteral("dialog-cancel"));
    ASSERT_TRUE(uitest::settle(dismissed));
    EXPECT_EQ(*dismissed->value, std::nullopt);
}

TEST(DialogService, ActionSheetRisesFromTheBottomOnANarrowWindow)
{
    ServiceFixture f(QSize(390, 800));
    ui::ActionSheetRequest r;
    r.title = QStringLiteral("任务");
    r.actions = {{QStringLiteral("edit"), QStringLiteral("编辑"), false},
        {QStringLiteral("delete"), QStringLiteral("删除"), true}};
    auto chosen = uitest::watch(f.dialogs().chooseAction(r));
    EXPECT_EQ(f.nav->topKind(), ui::Navigator::RouteKind::BottomSheet);
    // The button's object name is the action id with "action-" in front; the answer is the bare
    // id.
    f.click(QStringLiteral("action-delete"));
    ASSERT_TRUE(uitest::settle(chosen));
    EXPECT_EQ(*chosen->value, std::optional<QString>(QStringLiteral("delete")));

    auto cancelled = uitest::watch(f.dialogs().chooseAction(r));
    f.click(QStringLiteral("dialog-cancel"));
    ASSERT_TRUE(uitest::settle(cancelled));
    EXPECT_EQ(*cancelled->value, std::nullopt);
}

TEST(DialogService, CustomSheetIsBuiltOnlyWhenItOpensAndClosesWithItsContentsResult)
{
    ServiceFixture f(QSize(900, 700));
    int built = 0;
    auto result = uitest::watch(f.dialogs().showSheet(QStringLiteral("quick-postpone"), [&] {
        ++built;
        auto *w = new QPushButton(QStringLiteral("明天"));
        w->setObjectName(QStringLiteral("postpone-1"));
        // The value 1 given here becomes the sheet's result. The button is also the connection's
        // context, so the connection ends with it.
        QObject::connect(w, &QPushButton::clicked, w, [w] { ui::closeEnclosingRoute(w, 1); });
        return w;
    }));
    // The builder has already run once by the time the call returns, with no event loop turn
    // needed.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(f.nav->topKind(), ui::Navigator::RouteKind::Dialog) << "a wide window shows the sheet as a dialog";
    // The name passed to showSheet ends up as the object name of the route widget, which lets
    // tests identify the open sheet.
    EXPECT_EQ(f.nav->topRouteWidget()->objectName(), QStringLiteral("quick-postpone"));
    f.click(QStringLiteral("postpone-1"));
    ASSERT_TRUE(uitest::settle(result));
    EXPECT_EQ(result->value->toInt(), 1);
}

TEST(DialogService, WidgetsFindTheServiceOfTheirNavigator)
{
    ServiceFixture f;
    auto scripted = std::make_shared<ui::ScriptedDialogService>();
    f.nav->setDialogService(scripted);
    QWidget *page = f.nav->currentPage();
    EXPECT_EQ(ui::dialogServiceFor(page), scripted.get());
    // This widget has no navigator above it, so the lookup gives null and callers have to allow
    // for that.
    QWidget stray;
    EXPECT_EQ(ui::dialogServiceFor(&stray), nullptr);
}

TEST(ScriptedDialogService, AnswersInOrderOnALaterTurnAndRecordsWhatWasAsked)
{
    ui::ScriptedDialogService d;
    // Answers are used up in the order they are queued, so the calls below must follow the same
    // sequence: confirm, text, date, action, named dialog, dismissal.
    d.answerConfirm(true);
    d.answerText(QStringLiteral("周报"));
    d.answerDate(QDate(2024, 5, 6));
    d.answerAction(QStringLiteral("edit"));
    d.answerDialog(QStringLiteral("update-dialog"), QStringLiteral("later"));
    // A dismissal is tied to no kind of request; here it meets a confirm and turns into false.
    d.answerDismiss();

    auto yes = uitest::watch(d.confirm(deleteRequest()));
    EXPECT_FALSE(yes->done) << "the answer comes on a later turn, as from a real dialog";
    ASSERT_TRUE(uitest::settle(yes));
    EXPECT_TRUE(*yes->value);

    auto text = uitest::watch(d.promptText({.title = QStringLiteral("名称")}));
    ASSERT_TRUE(uitest::settle(text));
    EXPECT_EQ(*text->value, std::optional<QString>(QStringLiteral("周报")));

    auto date = uitest::watch(d.pickDate({.title = QStringLiteral("截止")}));
    ASSERT_TRUE(uitest::settle(date));
    EXPECT_EQ(*date->value, std::optional<QDate>(QDate(2024, 5, 6)));

    ui::ActionSheetRequest sheet;
    sheet.actions = {{QStringLiteral("edit"), QStringLiteral("编辑"), false}};
    auto action = uitest::watch(d.chooseAction(sheet));
    ASSERT_TRUE(uitest::settle(action));
    EXPECT_EQ(*action->value, std::optional<QString>(QStringLiteral("edit")));

    bool built = false;
    // The name has to match the one queued with answerDialog. The builder is passed as for a real
    // dialog but is not run.
    auto custom = uitest::watch(d.showDialog(QStringLiteral("update-dialog"), [&] {
        built = true;
        return new QWidget;
    }));
    ASSERT_TRUE(uitest::settle(custom));
    EXPECT_EQ(custom->value->toString(), QStringLiteral("later"));
    EXPECT_FALSE(built) << "the double opens nothing";

    auto dismissed = uitest::watch(d.confirm(deleteRequest()));
    ASSERT_TRUE(uitest::settle(dismissed));
    EXPECT_FALSE(*dismissed->value) << "a dismissal is never a yes";

    // One record for each of the six calls, in call order: index 3 is the action sheet and index 4
    // the named dialog.
    ASSERT_EQ(d.requests().size(), 6);
    EXPECT_EQ(d.requests()[0].kind, ui::ScriptedDialogService::Kind::Confirm);
    EXPECT_EQ(d.requests()[0].title, QStringLiteral("删除任务"));
    EXPECT_TRUE(d.requests()[0].destructive);
    EXPECT_EQ(d.requests()[3].actionIds, QStringList {QStringLiteral("edit")});
    EXPECT_EQ(d.requests()[4].name, QStringLiteral("update-dialog"));
    // Zero pending answers shows that each call took exactly one from the queue.
    EXPECT_EQ(d.pendingAnswers(), 0);
}

TEST(ScriptedDialogService, AnUnexpectedDialogFailsTheAwaitingCode)
{
    struct Case
    {
        const char *what;
        std::function<void(ui::ScriptedDialogService &)> script;
    };
    // Each script leaves the confirm below without a fitting answer: an empty queue, a text
    // answer, or an answer for a named dialog.
    const Case cases[] = {
        {"no answer", [](ui::ScriptedDialogService &) {}},
        {"answer of another kind", [](ui::ScriptedDialogService &d) { d.answerText(QStringLiteral("x")); }},
        {"answer for another dialog", [](ui::ScriptedDialogService &d) { d.answerDialog(QStringLiteral("x"), 1); }},
    };
    for (const auto &c : cases) {
        ui::ScriptedDialogService d;
        c.script(d);
        auto answer = uitest::watch(d.confirm(deleteRequest()));
        ASSERT_TRUE(uitest::settle(answer));
        // The failure is stored in the awaited result and does not escape from the confirm call,
        // so it surfaces where the caller awaits.
        EXPECT_TRUE(answer->error) << c.what;
        EXPECT_THROW(std::rethrow_exception(answer->error), std::logic_error) << c.what;
    }

    ui::ScriptedDialogService d;
    // The kind is right this time, but the sheet offers only "edit", so the id itself is refused.
    d.answerAction(QStringLiteral("archive"));
    ui::ActionSheetRequest sheet;
    sheet.actions = {{QStringLiteral("edit"), QStringLiteral("编辑"), false}};
    auto action = uitest::watch(d.chooseAction(sheet));
    ASSERT_TRUE(uitest::settle(action));
    EXPECT_TRUE(action->error) << "an action the sheet does not offer cannot be chosen";
}
