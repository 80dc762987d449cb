// The document-template panel: the built-ins while nothing is stored, an emptied list, the card's
// texts and red-head look, editing in place and appending, deleting a built-in for good, a list
// pulled while the sheet was open, the stored text and the push asked for.
#include "cabinet_fixture.h"

#include "core/logic/settings/settings_kv_rows.h"
#include "design_system/components/app_text.h"
#include "pages/cabinet/doc_template_panel.h"
#include "pages/doc_templates/doc_template_sheets.h"

#include "platform/async/spawn.h"
#include "core/logic/settings/settings_rows.h"

#include <QScrollArea>

using namespace cabtest;

namespace {

// Checks the template panel from two sides: what it shows (shownIds, textOf and the panel's own
// list) and what the settings row holds (row for the raw text, storedList decoded). The tests call
// start(), then openPanel(), queue a dialog answer, click a button and compare both sides.
struct DocTemplatePanelTest : CabinetFixture
{
    // Borrowed: the scroll area takes ownership in openPanel(), so the pointer is good only while
    // that screen lives.
    DocTemplatePanel *panel = nullptr;

    void openPanel()
    {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        panel = new DocTemplatePanel;
        scroll->setWidget(panel);
        show(scroll);
        settle(20);
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const DocTemplate &t : panel->shownTemplates())
            ids << t.id;
        return ids;
    }
    // The raw stored text. No value means the row was never written, which is a different state
    // from a stored empty list.
    std::optional<QString> row()
    {
        return testsupport::await(dao().getSetting(QString::fromLatin1(docTemplatesRowKey)));
    }
    QList<DocTemplate> storedList() { return docTemplatesFromRow(row()); }
    // A missing label reads as an empty string, so a wait can poll through a rebuild of the cards
    // and a failed lookup becomes a failed comparison, not a crash.
    QString textOf(const QString &key) const
    {
        auto *t = find<AppText>(key);
        return t ? t->text() : QString();
    }
};

} // namespace

TEST_F(DocTemplatePanelTest, FirstLineOfTheBody)
{
    // In the first case the two leading lines are blank once trimmed, so the third wins and loses
    // its padding: "  {{标题}}  " gives "{{标题}}". A body of nothing but whitespace counts as empty
    // and gives the placeholder.
    struct Case
    {
        QString body;
        QString line;
    } cases[] = {
        {QStringLiteral("\n  \n  {{标题}}  \n正文"), QStringLiteral("{{标题}}")},
        {QStringLiteral("  \n\t\n "), QStringLiteral("（空骨架）")},
        {QString(), QStringLiteral("（空骨架）")},
        {QStringLiteral("第一行\n第二行"), QStringLiteral("第一行")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(docTemplateFirstLine(c.body), c.line) << c.body.toStdString();
}

TEST_F(DocTemplatePanelTest, BuiltInsEmptyListAndCards)
{
    start();
    // With no row present, the four templates seen next can come only from the built-ins.
    ASSERT_FALSE(row().has_value());
    openPanel();
    EXPECT_EQ(panel->shownTemplates(), builtinDocTemplates());
    EXPECT_EQ(textOf(QStringLiteral("dtpl-count")), QStringLiteral("共 4 个模板"));
    EXPECT_FALSE(shown(QStringLiteral("dtpl-empty")));
    const DocTemplate red = builtinDocTemplates().first();
    EXPECT_EQ(red.cat, QStringLiteral("红头文件"));
    ASSERT_TRUE(shown(QStringLiteral("dtpl-row-") + red.id));
    for (const QString &prefix : {QStringLiteral("dtpl-gen-"), QStringLiteral("dtpl-edit-"), QStringLiteral("dtpl-del-")})
        EXPECT_TRUE(shown(prefix + red.id)) << prefix.toStdString();
    EXPECT_EQ(textOf(QStringLiteral("dtpl-line-") + red.id), docTemplateFirstLine(red.body));

    // A list the user emptied stays empty: the count says 0 and the empty state shows.
    testsupport::await(settingsrows::saveDocTemplates(dao(), {}));
    // The panel learns of the save through the database, hence the wait. The row now exists but
    // holds no entries, so falling back to the built-ins here would bring back what the user
    // removed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->shownTemplates().isEmpty(); }));
    EXPECT_EQ(textOf(QStringLiteral("dtpl-count")), QStringLiteral("共 0 个模板"));
    EXPECT_TRUE(shown(QStringLiteral("dtpl-empty")));
    EXPECT_TRUE(shown(QStringLiteral("dtpl-create")));

    // "生成" opens the generate sheet for its template.
    testsupport::await(settingsrows::saveDocTemplates(dao(), builtinDocTemplates()));
    // The red-head card has to be back on screen before its button can be clicked below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->shownTemplates().size() == 4; }));
    dialogs->answerDismiss();
    click(QStringLiteral("dtpl-gen-") + red.id);
    EXPECT_EQ(dialogs->requests().last().name, doctemplates::generateSheetName);
}

TEST_F(DocTemplatePanelTest, EditInPlaceAppendAndTheStoredText)
{
    start();
    openPanel();
    QList<DocTemplate> builtins = builtinDocTemplates();
    // A copy that keeps its id. The save must therefore replace the entry at index 1 and leave the
    // order and the other three alone.
    DocTemplate edited = builtins[1];
    edited.name = QStringLiteral("会议通知（改）");
    edited.body = QStringLiteral("新正文");
    dialogs->answerDialog(doctemplates::editSheetName, QVariant::fromValue(edited));
    click(QStringLiteral("dtpl-edit-") + edited.id);
    ASSERT_TRUE(waitToast(QStringLiteral("模板「会议通知（改）」已保存")));
    builtins[1] = edited;
    EXPECT_EQ(storedList(), builtins);
    // One write of the whole list in its text form, then the push.
    EXPECT_EQ(row(), std::optional<QString>(encodeDocTemplates(builtins)));
    // The list is pushed as one item, whichever template changed.
    EXPECT_EQ(pushes->items, QStringList {QStringLiteral("doc_templates")});
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return textOf(QStringLiteral("dtpl-line-") + edited.id) == QStringLiteral("新正文"); }));

    // This id is not in the list, so the save appends: four entries become five.
    DocTemplate added {QStringLiteral("dtnew1"), QStringLiteral("值班表"), QStringLiteral("台账"), QStringLiteral("{{日期}}")};
    dialogs->answerDialog(doctemplates::editSheetName, QVariant::fromValue(added));
    click(QStringLiteral("dtpl-create"));
    ASSERT_TRUE(waitToast(QStringLiteral("模板「值班表」已保存")));
    builtins.append(added);
    EXPECT_EQ(storedList(), builtins);
    EXPECT_EQ(pushes->items.size(), 2);

    // Closing the sheet without saving changes nothing.
    toasts.clear();
    dialogs->answerDismiss();
    click(QStringLiteral("dtpl-create"));
    EXPECT_EQ(storedList(), builtins);
    // Still the two pushes of the edit and the append; a dismissed sheet asks for none.
    EXPECT_EQ(pushes->items.size(), 2);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(DocTemplatePanelTest, DeletingABuiltInAndAConcurrentPull)
{
    start();
    openPanel();
    const QList<DocTemplate> builtins = builtinDocTemplates();
    dialogs->answerConfirm(false);
    click(QStringLiteral("dtpl-del-") + builtins[2].id);
    // Declining leaves the row absent: not even the unchanged built-ins are written.
    EXPECT_FALSE(row().has_value());
    EXPECT_EQ(dialogs->requests().last().title, QStringLiteral("删除模板"));
    EXPECT_EQ(dialogs->requests().last().message,
        QStringLiteral("删除后不可恢复，确定删除「") + builtins[2].name + QStringLiteral("」？"));
    dialogs->answerConfirm(true);
    click(QStringLiteral("dtpl-del-") + builtins[2].id);
    ASSERT_TRUE(waitToast(QStringLiteral("已删除「") + builtins[2].name + QStringLiteral("」")));
    // Deleting a built-in stores the remaining three as a full list. From then on the row exists,
    // and that is what keeps the deleted one from coming back.
    QList<DocTemplate> expected = builtins;
    expected.removeAt(2);
    EXPECT_EQ(storedList(), expected);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shownIds().contains(builtins[2].id); }));
    // The start-up seed writes the built-ins only for an absent row: the deleted one stays gone.
    testsupport::await(settingsrows::ensureSettingsBootstrap(dao()));
    EXPECT_EQ(storedList(), expected);

    // A pull lands while the sheet is open: the panel's edit applies to the stored list.
    const QList<DocTemplate> onScreen = panel->shownTemplates();
    DocTemplate pulled {QStringLiteral("dtpulled"), QStringLiteral("外来模板"), QStringLiteral("其他"), QStringLiteral("x")};
    QList<DocTemplate> afterPull = expected;
    afterPull.append(pulled);
    testsupport::await(settingsrows::saveDocTemplates(dao(), afterPull));
    DocTemplate edited = expected[0];
    edited.body = QStringLiteral("改过");
    dialogs->answerDialog(doctemplates::editSheetName, QVariant::fromValue(edited));
    // Called directly to hand over the list taken before the pull. Writing that stale list back
    // would drop "dtpulled"; the edit has to be applied to the four stored entries, changing index
    // 0 and keeping the pulled one at the end.
    testsupport::await(panel->_edit(onScreen, edited));
    afterPull[0] = edited;
    EXPECT_EQ(storedList(), afterPull);
}
