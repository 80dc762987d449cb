// The notify list card of a task's detail and the notify template sheet: what reaches the stored
// list and the settings row, and what the user sees.
#include "taskdetail/detail_fixture.h"

#include "core/logic/tasks/task_stage_store.h"
#include "core/models/sync_keys.h"
#include "design_system/app_theme.h"
#include "pages/task_detail/section_chrome.h"
#include "pages/task_detail/notify_template_sheet.h"
#include "pages/task_detail/stage_bridge.h"
#include "pages/task_detail/task_partners_card.h"
#include "pages/widgets/calendar/calendar_card_picker.h"

#include "support/test_env.h"

#include "platform/async/spawn.h"
#include "core/logic/settings/settings_rows.h"

#include <QLineEdit>
#include <QPushButton>

using namespace detailtest;

namespace {

// receivedAt and feedback stay unset, so a unit made with received = true has no receipt time
// until a test gives it one.
PartnerUnit unit(const QString &name, bool received = false, std::optional<QDateTime> notified = std::nullopt,
    int headcount = 1, const QString &contact = {})
{
    PartnerUnit u;
    u.name = name;
    u.received = received;
    u.notifiedAt = notified;
    u.headcount = headcount;
    u.contact = contact;
    return u;
}

// Keeps order and duplicates, so comparing the result also checks where a unit was inserted.
QStringList namesOf(const QList<PartnerUnit> &units)
{
    QStringList out;
    for (const PartnerUnit &u : units)
        out << u.name;
    return out;
}

// Opens a task's page with a given list and offers two views to compare: card->shownUnits() is
// what the user sees, stored() is what the task row holds.
struct PartnersFixture : DetailFixture
{
    qint64 id = 0;
    // Turns null when the page deletes the card, instead of dangling.
    QPointer<TaskPartnersCard> card;

    void open(const QList<PartnerUnit> &units, QSize size = QSize(390, 844))
    {
        start(size);
        id = addTask(QStringLiteral("防汛检查"), at(2026, 3, 12, 17, 0));
        // The list is saved before the page opens, so the card loads it at first build and not as
        // a later change.
        testsupport::await(dao().savePartners(id, units));
        openPage(id);
        card = scope->findChild<TaskPartnersCard *>();
        // A failed ASSERT leaves only open(), not the test that called it, so the test would run
        // on with a null card.
        ASSERT_TRUE(card);
        // Only the count is compared. For an empty list 0 == 0 holds at once, so open({}) does not
        // really wait for a load.
        ASSERT_TRUE(testsupport::waitUntil([&] { return card->shownUnits().size() == units.size(); }));
    }
    // Parses the JSON of the task row, so a change that reached only the card does not show up
    // here.
    QList<PartnerUnit> stored() { return PartnerUnit::listFromJson(task(id).partners); }
    // Awaits the action to its end and then lets the widgets catch up, so the next step works on
    // rebuilt rows.
    void run(QCoro::Task<> t)
    {
        testsupport::await(std::move(t));
        settle();
    }
    QString templatesRow()
    {
        // A settings row that was never written reads as an empty string.
        return testsupport::await(dao().getSetting(synckeys::kvRowKey(QString::fromLatin1(synckeys::notifyPartyTemplates))))
            .value_or(QString());
    }
};

} // namespace

TEST_F(PartnersFixture, EmptyCardShowsHintAndNoMarkAll)
{
    open({});
    auto *body = find(QStringLiteral("partners-collapse-body"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(find(QStringLiteral("partners-empty")));
    // The button is expected to exist and be hidden, so the lookup must succeed. The hint and the
    // two entries are only checked for existence.
    EXPECT_FALSE(find(QStringLiteral("partners-mark-all"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("partners-template-entry")));
    EXPECT_TRUE(find(QStringLiteral("partners-add-entry")));
}

TEST_F(PartnersFixture, StepperClampsAndWritesTheUnchangedListAtTheBounds)
{
    struct Case
    {
        int start;
        int step;
        int expected;
    };
    // The head count stays within 1 to 999. From 1 a step of -1 would give 0 and stays 1; from 999
    // a step of 1 would give 1000 and stays 999. The other two cases move freely.
    const Case cases[] = {{1, -1, 1}, {1, 1, 2}, {999, 1, 999}, {500, -1, 499}};
    open({unit(QStringLiteral("宣传股"))});
    for (const Case &c : cases) {
        // The start value is written past the card, so the test must wait until the card shows it.
        // Otherwise the step could be called with the unit of the previous case.
        testsupport::await(dao().savePartners(id, {unit(QStringLiteral("宣传股"), false, std::nullopt, c.start)}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return card->shownUnits().value(0).headcount == c.start; }));
        run(card->stepHeadcount(card->shownUnits()[0], 0, c.step));
        EXPECT_EQ(stored().value(0).headcount, c.expected) << c.start << " " << c.step;
    }
}

TEST_F(PartnersFixture, ToggleSetsAndClearsReceivedAtAndMarkAllSharesOneTime)
{
    // 乙 starts as received but without a time, so one unit is still open and the mark-all button
    // has work to do.
    open({unit(QStringLiteral("甲")), unit(QStringLiteral("乙"), true)});
    EXPECT_TRUE(find(QStringLiteral("partners-mark-all"))->isVisibleTo(card));
    // The unit is read from the card again for each call, because the toggle before it changed the
    // list.
    run(card->toggleReceived(card->shownUnits()[0], 0));
    EXPECT_TRUE(stored()[0].received);
    // Exact equality works only because the clock is manual and stands still during the action.
    EXPECT_EQ(stored()[0].receivedAt, clock.now());
    run(card->toggleReceived(card->shownUnits()[0], 0));
    EXPECT_FALSE(stored()[0].received);
    // Undoing the mark must also drop the time, or a later text could show a receipt that no
    // longer holds.
    EXPECT_FALSE(stored()[0].receivedAt.has_value());

    // Five minutes in milliseconds. The move gives mark-all a time of its own, distinct from the
    // one the first toggle wrote.
    clock.advance(5 * 60 * 1000);
    run(card->markAllReceived());
    EXPECT_TRUE(stored()[0].received && stored()[1].received);
    EXPECT_EQ(stored()[0].receivedAt, clock.now());
    // The row is already written here, but the card learns of it a little later, so the hidden
    // button is waited for. The title then counts received units over all units, 2/2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !find(QStringLiteral("partners-mark-all"))->isVisibleTo(card); }));
    EXPECT_EQ(card->findChild<CardTitleText *>()->subtitle(), QStringLiteral("相关单位 2/2"));
}

TEST_F(PartnersFixture, NoticeDateKeepsTheOldTimeOrTakesNineOClock)
{
    open({unit(QStringLiteral("甲"), false, at(2026, 3, 1, 14, 30)), unit(QStringLiteral("乙"))});
    CalendarCardPick pick;
    // The picked date carries midnight, so a time of 14:30 or 9:00 in the result cannot come from
    // the picker.
    pick.date = at(2026, 3, 20, 0, 0);
    // The answer must be scripted before the action runs, since the dialog is asked for inside it.
    // It is given again before the second pick.
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(pick));
    run(card->pickNotifiedDate(card->shownUnits()[0], 0));
    // 甲 had 03-01 14:30 and takes only the new day, giving 03-20 14:30. 乙 had no notice time and
    // falls back to 9:00 on the picked day.
    EXPECT_EQ(stored()[0].notifiedAt, at(2026, 3, 20, 14, 30));
    dialogs->answerDialog(CalendarCardPicker::dialogName, QVariant::fromValue(pick));
    run(card->pickNotifiedDate(card->shownUnits()[1], 1));
    EXPECT_EQ(stored()[1].notifiedAt, at(2026, 3, 20, 9, 0));
    // A dismissed picker must leave the stored time alone, neither clearing it nor resetting it.
    dialogs->answerDismiss();
    run(card->pickNotifiedDate(card->shownUnits()[1], 1));
    EXPECT_EQ(stored()[1].notifiedAt, at(2026, 3, 20, 9, 0));
}

TEST_F(PartnersFixture, AddAppendsOrReplacesOnlyTheContact)
{
    open({unit(QStringLiteral("宣传股"), false, std::nullopt, 3, QStringLiteral("李科长"))});
    struct Case
    {
        QStringList answer;
        QStringList names;
        QString firstContact;
    };
    // The cases build on each other. A blank name is ignored together with its contact "x". " 宣传股
    // " matches the existing unit after trimming, so its contact becomes empty while its head
    // count stays 3. 办公室 is new and is appended, and the first contact stays empty from the case
    // before.
    const Case cases[] = {
        {{QStringLiteral("   "), QStringLiteral("x")}, {QStringLiteral("宣传股")}, QStringLiteral("李科长")},
        {{QStringLiteral(" 宣传股 "), QString()}, {QStringLiteral("宣传股")}, QString()},
        {{QStringLiteral("办公室"), QStringLiteral(" 王主任 ")}, {QStringLiteral("宣传股"), QStringLiteral("办公室")}, QString()},
    };
    for (const Case &c : cases) {
        // The dialog's answer is a list of two strings, the name and then the contact.
        dialogs->answerDialog(TaskPartnersCard::addDialogName, c.answer);
        run(card->addUnit());
        EXPECT_EQ(namesOf(stored()), c.names);
        EXPECT_EQ(stored()[0].contact, c.firstContact);
        EXPECT_EQ(stored()[0].headcount, 3);
    }
    // The contact is trimmed like the name, and a unit added by hand counts as notified at the
    // moment of adding.
    EXPECT_EQ(stored()[1].contact, QStringLiteral("王主任"));
    EXPECT_EQ(stored()[1].notifiedAt, clock.now());
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<QWidget>(QStringLiteral("partners-notice-1")); }));
    // 03-08 is the manual clock's day, so this text depends on the start time of the fixture's
    // clock.
    EXPECT_EQ(find(QStringLiteral("partners-notice-1"))->accessibleName(), QStringLiteral("通知 03-08"));
}

TEST_F(PartnersFixture, FeedbackFindsItsUnitByName)
{
    open({unit(QStringLiteral("甲"), true), unit(QStringLiteral("乙"))});
    // Copied before the list changes, the way an open row still holds the unit it was built from.
    const PartnerUnit shown = card->shownUnits()[1];
    // A pull put another unit in front meanwhile.
    testsupport::await(dao().savePartners(id, {unit(QStringLiteral("丙")), unit(QStringLiteral("甲"), true), unit(QStringLiteral("乙"))}));
    dialogs->answerDialog(TaskPartnersCard::feedbackDialogName, QStringLiteral("  已转达  "));
    // No index is passed, so the name alone must find the unit. 乙 has moved from place 1 to place
    // 2, and writing to the old place would have hit 甲.
    run(card->editFeedback(shown));
    // The feedback is stored without the spaces around it.
    EXPECT_EQ(stored()[2].feedback, QStringLiteral("已转达"));
    EXPECT_TRUE(stored()[0].feedback.isEmpty());
}

TEST_F(PartnersFixture, ActionsAfterAConcurrentChangeHitTheirUnitByName)
{
    open({unit(QStringLiteral("甲")), unit(QStringLiteral("乙"), false, std::nullopt, 2)});
    // This copy and the index 1 used below are both out of date by the time the step runs.
    const PartnerUnit shown = card->shownUnits()[1];
    // Built rows: 甲 at 0, 乙 at 1. A pull removes 甲 before the tap on 乙's "+".
    testsupport::await(dao().savePartners(id, {unit(QStringLiteral("乙"), false, std::nullopt, 2)}));
    // Index 1 now lies past the end of the one-unit list. The name leads to place 0, where 2 + 1
    // gives 3, and 甲 must not come back.
    run(card->stepHeadcount(shown, 1, 1));
    // Stops the test here if the list has another size, since the next line indexes into it.
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].headcount, 3);
}

TEST_F(PartnersFixture, QuickClicksLoseNoStep)
{
    open({unit(QStringLiteral("甲"))});
    // The steps are started without waiting for one another, so several may begin while the card
    // still shows 1. Reaching 1 + 5 = 6 requires that each step counts from the stored value;
    // counting from the shown one could write 2 again and again.
    for (int i = 0; i < 5; ++i)
        async::spawn(card->stepHeadcount(card->shownUnits()[0], 0, 1), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored()[0].headcount == 6; }));
}

TEST_F(PartnersFixture, StageCardsWriteTheirStageNotices)
{
    // Uses start() and not open(), because this test builds its card by hand for a stage and never
    // opens the page.
    start();
    id = addTask(QStringLiteral("多阶段"), at(2026, 3, 12, 17, 0));
    testsupport::await(dao().savePartners(id, {unit(QStringLiteral("首阶段单位"))}));
    testsupport::await(enableMultiStages(*db, taskKeyOf(id)));
    // addStage returns the changed record and the new stage's id. The id goes to the card below
    // and decides which list it reads and writes.
    auto [record, second] = testsupport::await(addStage(*db, taskKeyOf(id), QStringLiteral("阶段2")));
    // The calls above wrote to the database directly, so the record is also put into the provider
    // state.
    applyStageRecord(container(), taskKeyOf(id), record);
    Task t = task(id);
    auto *stageCard = new TaskPartnersCard(t, false, second, nav);
    stageCard->resize(360, 300);
    stageCard->show();
    settle();
    // A new stage begins with an empty list and does not inherit the units of the first stage.
    EXPECT_TRUE(stageCard->shownUnits().isEmpty());
    dialogs->answerDialog(TaskPartnersCard::addDialogName, QStringList {QStringLiteral("后勤组"), QString()});
    run(stageCard->addUnit());
    const TaskStagesMap stages = testsupport::await(getTaskStagesOnce(*db));
    // This local hides the fixture's stored(), which is why the task row is parsed directly below.
    const TaskStageRecord *stored = stages.find(taskKeyOf(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(namesOf(effectiveStageNotices(*stored, task(id), second)), QStringList {QStringLiteral("后勤组")});
    // The list in the task row belongs to the first stage, so adding to the second must leave it
    // as it was.
    EXPECT_EQ(namesOf(PartnerUnit::listFromJson(task(id).partners)), QStringList {QStringLiteral("首阶段单位")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return stageCard->shownUnits().size() == 1; }));
}

TEST_F(PartnersFixture, ApplyTemplateCountsAndToasts)
{
    open({unit(QStringLiteral("甲"))});
    struct Case
    {
        QStringList templateNames;
        QStringList names;
        QString toast;
    };
    // The cases build on each other. First 乙 and 丙 are both new: 2 imported. Then 丁 is new, its
    // repeat and 甲 are known: 1 imported, 2 skipped. Last, 甲 is known and the blank name is
    // dropped, so nothing is imported and a text of its own appears.
    const Case cases[] = {
        {{QStringLiteral("乙"), QStringLiteral("丙")}, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
            QStringLiteral("已导入 2 家单位")},
        {{QStringLiteral("丁"), QStringLiteral("丁"), QStringLiteral("甲")},
            {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")},
            QStringLiteral("已导入 1 家 · 跳过同名 2 家")},
        {{QStringLiteral("甲"), QStringLiteral("  ")},
            {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")},
            QStringLiteral("模板单位都已在本清单中")},
    };
    for (const Case &c : cases) {
        NotifyTemplate t;
        t.id = QStringLiteral("nt1");
        t.name = QStringLiteral("常用");
        for (const QString &n : c.templateNames)
            t.units << NotifyTemplateUnit {n, QString()};
        // Cleared in each round so that the comparison below proves exactly one toast per import.
        toasts.clear();
        run(card->applyTemplate(t));
        EXPECT_EQ(namesOf(stored()), c.names);
        EXPECT_EQ(toasts.messages(), QStringList {c.toast});
    }
    // An imported unit has no notice time yet, unlike one added by hand, which gets the current
    // time.
    EXPECT_FALSE(stored()[1].notifiedAt.has_value());
}

TEST(PartnerTexts, NoticeFeedbackAndToasts)
{
    PartnerUnit u = unit(QStringLiteral("甲"));
    // The same unit is filled in step by step, so each text shows what the newly set field
    // changes. Without a notice time the text asks for one.
    EXPECT_EQ(partnerNoticeText(u), QStringLiteral("选通知时间"));
    u.notifiedAt = at(2026, 3, 5, 8, 0);
    EXPECT_EQ(partnerNoticeText(u), QStringLiteral("通知 03-05"));
    // A unit that has not received the notice has no feedback line at all.
    EXPECT_EQ(partnerFeedbackText(u), QString());
    u.received = true;
    EXPECT_EQ(partnerFeedbackText(u), QStringLiteral("补记反馈…"));
    u.receivedAt = at(2026, 3, 6, 7, 5);
    // The receipt time goes in front of the prompt when it is known; a received unit without a
    // time shows the prompt alone.
    EXPECT_EQ(partnerFeedbackText(u), QStringLiteral("已收到 · 03-06 07:05 · 补记反馈…"));
    u.feedback = QStringLiteral("收到");
    // Written feedback replaces both the receipt time and the prompt.
    EXPECT_EQ(partnerFeedbackText(u), QStringLiteral("收到"));
    // With two units of the same name the passed index decides, so 1 stays 1. If the name is
    // absent the answer is -1, even with an index beyond the list.
    EXPECT_EQ(locatePartner({unit(QStringLiteral("甲")), unit(QStringLiteral("甲"))}, 1, QStringLiteral("甲")), 1);
    EXPECT_EQ(locatePartner({unit(QStringLiteral("乙"))}, 1, QStringLiteral("甲")), -1);
}

// ---- templates -------------------------------------------------------------------------------

TEST(NotifyTemplateRules, SnapshotUnitsAndUnitLine)
{
    using Rows = QList<std::pair<QString, QString>>;
    // One wholly empty row is what an untouched editor holds, and it must equal an empty text.
    const QString base = notifyTemplateSnapshot(QString(), {{QString(), QString()}});
    EXPECT_EQ(base, QString());
    // The name is trimmed and blank rows are dropped, so typing only spaces does not count as a
    // change.
    EXPECT_EQ(notifyTemplateSnapshot(QStringLiteral(" "), Rows {{QStringLiteral(" "), QString()}, {QString(), QString()}}), base);
    // A contact without a name does count, although such a row yields no unit when the template is
    // built.
    EXPECT_NE(notifyTemplateSnapshot(QString(), Rows {{QString(), QStringLiteral("王")}}), base);
    const Rows ab {{QStringLiteral("甲"), QString()}, {QStringLiteral("乙"), QStringLiteral("李")}};
    const Rows ba {{QStringLiteral("乙"), QStringLiteral("李")}, {QStringLiteral("甲"), QString()}};
    // The order of the rows is part of the snapshot, so swapping two units counts as a change.
    EXPECT_NE(notifyTemplateSnapshot(QStringLiteral("n"), ab), notifyTemplateSnapshot(QStringLiteral("n"), ba));
    // The layout is the name, then for each row character 0, the unit name, character 1 and the
    // contact. 甲 has no contact, so its character 1 is followed directly by the next row's
    // character 0.
    EXPECT_EQ(notifyTemplateSnapshot(QStringLiteral("n"), ab),
        QStringLiteral("n") + QChar(0) + QStringLiteral("甲") + QChar(1) + QChar(0) + QStringLiteral("乙") + QChar(1)
            + QStringLiteral("李"));

    // Names are trimmed first, so " 甲 " and "甲" are the same unit. The first one wins with its
    // empty contact, and 王 is not merged in. The row without a name is dropped although it has a
    // contact.
    const QList<NotifyTemplateUnit> units = notifyTemplateUnitsOf(
        {{QStringLiteral(" 甲 "), QString()}, {QStringLiteral("甲"), QStringLiteral("王")}, {QString(), QStringLiteral("李")}});
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0], (NotifyTemplateUnit {QStringLiteral("甲"), QString()}));

    struct Case
    {
        QStringList names;
        QString line;
    };
    // The line names at most two units. A third one turns the rest into 等, and an empty template
    // gets a placeholder.
    const Case cases[] = {{{}, QStringLiteral("（未录单位）")}, {{QStringLiteral("甲")}, QStringLiteral("甲")},
        {{QStringLiteral("甲"), QStringLiteral("乙")}, QStringLiteral("甲、乙")},
        {{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, QStringLiteral("甲、乙 等")}};
    for (const Case &c : cases) {
        NotifyTemplate t;
        for (const QString &n : c.names)
            t.units << NotifyTemplateUnit {n, QString()};
        EXPECT_EQ(notifyTemplateUnitLine(t), c.line);
    }
}

TEST_F(PartnersFixture, TemplateSheetCreatesThroughTheEditorAndKeepsAConcurrentTemplate)
{
    open({unit(QStringLiteral("甲"))}, QSize(1280, 800));
    // Both names are needed, because the editor opens from inside the sheet. They are shown as
    // real widgets here instead of being answered by a script.
    dialogs->openForReal(NotifyTemplateSheet::sheetName, nav);
    dialogs->openForReal(NotifyTemplateSheet::editorName, nav);
    bool applied = false;
    // Spawned and not awaited, since the sheet stays open while the test clicks in it. The
    // callback writes to a local variable, so the test has to see it run before leaving.
    async::spawn(NotifyTemplateSheet::show(card, [&](NotifyTemplate) { applied = true; }), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("ntpl-empty")); }));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("partners_template_sheet_empty_1280"));
    click(QStringLiteral("ntpl-create"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("ntpl-name-field")); }));

    // Another device pushes a template while the editor is open.
    NotifyTemplate other;
    other.id = QStringLiteral("ntother");
    other.name = QStringLiteral("别处");
    // Saved while the editor is open. If the editor wrote back a list read before this point, the
    // other template would be lost.
    testsupport::await(settingsrows::saveNotifyTemplates(dao(), {other}));

    struct NameCase
    {
        QString name;
        QString toast; // empty: accepted
    };
    // The limit is 12 characters: 13 are refused and 12 pass. The accepted name must stay last,
    // because saving it ends the editing that the refused names leave open.
    const NameCase names[] = {
        {QStringLiteral("  "), QStringLiteral("模板名称不能为空")},
        {QStringLiteral("一二三四五六七八九十一二三"), QStringLiteral("模板名称限 12 字以内")},
        {QStringLiteral("一二三四五六七八九十一二"), QString()},
    };
    find<QLineEdit>(QStringLiteral("ntpl-unit-name-0"))->setText(QStringLiteral("宣传股"));
    // The editor starts with one unit row. The second is added by this click, and its fields can
    // be found only after settling.
    click(QStringLiteral("ntpl-unit-add"));
    settle();
    find<QLineEdit>(QStringLiteral("ntpl-unit-name-1"))->setText(QStringLiteral("办公室"));
    find<QLineEdit>(QStringLiteral("ntpl-unit-contact-1"))->setText(QStringLiteral("王主任"));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("partners_template_editor_1280"));
    for (const NameCase &c : names) {
        // Without clearing, the toast of the previous name would still be in the list and break
        // the exact comparison.
        toasts.clear();
        find<QLineEdit>(QStringLiteral("ntpl-name-field"))->setText(c.name);
        click(QStringLiteral("ntpl-save"));
        settle();
        // The accepted name is checked after the loop, where its toast is waited for.
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(toasts.messages(), QStringList {c.toast});
        }
    }
    ASSERT_TRUE(waitToast(QStringLiteral("模板「一二三四五六七八九十一二」已保存")));
    const QList<NotifyTemplate> stored = decodeNotifyTemplates(templatesRow());
    ASSERT_EQ(stored.size(), 2);
    // The other device's template stays first and the new one is appended after it.
    EXPECT_EQ(stored[0].id, QStringLiteral("ntother"));
    EXPECT_EQ(stored[1].units.size(), 2);
    EXPECT_FALSE(templatesRow().contains(QStringLiteral("\"v\"")));
    // Exactly one push request: neither the two refused saves nor the direct write above asked for
    // one.
    EXPECT_EQ(pushes->items, QStringList {QStringLiteral("notify_party_templates")});
    // The new template's id is made during saving, so the widget names are built from the stored
    // row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("ntpl-row-") + stored[1].id); }));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("partners_template_sheet_1280"));

    // "套用" closes the sheet first, then applies.
    click(QStringLiteral("ntpl-apply-") + stored[1].id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return applied; }));
    // Checked without waiting: the sheet must already be gone by the time the callback has run.
    EXPECT_FALSE(find(QStringLiteral("ntpl-create")));
}

TEST_F(PartnersFixture, TemplateDeleteAsksAndKeepsOthers)
{
    open({});
    NotifyTemplate a;
    a.id = QStringLiteral("nta");
    a.name = QStringLiteral("甲组");
    a.units = {NotifyTemplateUnit {QStringLiteral("甲"), QString()}};
    // A copy with a new id and name. Both templates hold the same unit, so only the id can tell
    // the delete which one to take.
    NotifyTemplate b = a;
    b.id = QStringLiteral("ntb");
    b.name = QStringLiteral("乙组");
    testsupport::await(settingsrows::saveNotifyTemplates(dao(), {a, b}));
    dialogs->openForReal(NotifyTemplateSheet::sheetName, nav);
    // The callback is empty because this test never applies a template.
    async::spawn(NotifyTemplateSheet::show(card, {}), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("ntpl-row-nta")); }));
    testsupport::saveScreenshot(scope.get(), QStringLiteral("partners_template_sheet_390"));
    // First the question is declined, and both templates must stay. The same click is then
    // repeated with a yes.
    dialogs->answerConfirm(false);
    click(QStringLiteral("ntpl-del-nta"));
    settle();
    EXPECT_EQ(decodeNotifyTemplates(templatesRow()).size(), 2);
    dialogs->answerConfirm(true);
    click(QStringLiteral("ntpl-del-nta"));
    // The toast is waited for before the row is read, since the delete goes on after the click
    // returns.
    ASSERT_TRUE(waitToast(QStringLiteral("已删除「甲组」")));
    ASSERT_EQ(decodeNotifyTemplates(templatesRow()).size(), 1);
    EXPECT_EQ(decodeNotifyTemplates(templatesRow())[0].id, QStringLiteral("ntb"));
    // The question names the template and its number of units, 1 here, so the user sees what would
    // be lost.
    EXPECT_EQ(dialogs->requests().last().message, QStringLiteral("删除后不可恢复，确定删除「甲组」（1 家单位）？"));
}

// ---- screenshots -----------------------------------------------------------------------------

struct ShotCase
{
    QSize size;
    bool dark;
    const char *name;
};

// Joins the fixture with the parameter interface, so a test can call open() and GetParam()
// together.
class PartnersShots : public PartnersFixture, public ::testing::WithParamInterface<ShotCase>
{
};

TEST_P(PartnersShots, Card)
{
    const ShotCase c = GetParam();
    // The three units show different rows: received with a time but no feedback, not yet notified
    // with a two-digit head count, and received with feedback, which takes the place of the
    // receipt text.
    PartnerUnit done = unit(QStringLiteral("宣传股"), true, at(2026, 3, 5, 10, 0), 3, QStringLiteral("李科长"));
    done.receivedAt = at(2026, 3, 6, 15, 20);
    PartnerUnit answered = unit(QStringLiteral("办公室"), true, at(2026, 3, 5, 10, 0), 2);
    answered.feedback = QStringLiteral("已转达各科室，周五前反馈名单");
    open({done, unit(QStringLiteral("后勤保障组"), false, std::nullopt, 12), answered}, c.size);
    // The theme can be switched only after open(), which creates it. Light cases keep the theme
    // the fixture starts with.
    if (c.dark)
        theme->setThemes(buildLightTheme(AppAccent::blue), buildDarkTheme(AppAccent::blue), AppThemeMode::dark);
    settle();
    testsupport::saveScreenshot(scope.get(), QString::fromLatin1(c.name));
}

// Both window sizes are taken in light and dark. The name is also the screenshot's name, so it
// must be different in each case.
INSTANTIATE_TEST_SUITE_P(Screens, PartnersShots,
    ::testing::Values(ShotCase {QSize(1280, 800), false, "partners_card_1280_light"},
        ShotCase {QSize(1280, 800), true, "partners_card_1280_dark"},
        ShotCase {QSize(390, 844), false, "partners_card_390_light"},
        ShotCase {QSize(390, 844), true, "partners_card_390_dark"}));
