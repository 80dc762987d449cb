// Leaving the task edit sheet: a clean form closes at once, unsaved input asks "内容尚未保存" and
// stays unless the user discards; discarding deletes what the sheet had stored, and a pick that
// returns after the close leaves no file behind.
#include "task_edit_fixture.h"

#include "pages/widgets/unsaved_form_guard.h"

using namespace taskedittest;
using testsupport::waitUntil;

namespace {

// Leaves the task edit sheet in several ways and checks whether the unsaved question comes up and
// what remains afterwards. A table pairs a preparation with a way of closing and the expected
// question; one parameterised test runs it, declining to discard first and accepting second where
// the question is due. Separate tests cover stored files of staged items, a pick answered after
// the close, the real dialog, and the sign-out question. Scripted answers are set before the click
// that leads to the question.
enum class How { closeButton, escape, escapeInFullForm, barrier, besideCard };

struct CloseCase
{
    const char *label;
    // Takes the fixture as an argument because the table is built before a fixture exists. A
    // failing ASSERT inside it leaves only the lambda, not the test that called it.
    std::function<void(TaskEditFixture &)> prepare;
    // Also selects the path through the test: true means two closes and two questions, false one
    // close and none.
    bool asks;
    How how = How::closeButton;
};

// Adds only the parameter interface, since the fixture already derives from ::testing::Test and
// TestWithParam would bring that base in a second time.
class TaskEditCloses : public TaskEditFixture, public ::testing::WithParamInterface<CloseCase>
{
};

// Sends the gesture and lets events run, but does not wait for the sheet to go or the question to
// appear; callers wait for whichever they expect.
void closeBy(TaskEditFixture &f, How how)
{
    switch (how) {
    case How::closeButton:
        f.click("task-edit-close");
        break;
    case How::escape:
        QTest::keyClick(f.editorOf(QStringLiteral("p92-title-field")), Qt::Key_Escape);
        break;
    case How::escapeInFullForm:
        // The full layout has another name field than the quick one, so this way must be paired
        // with a preparation that opens with minimal set to false.
        QTest::keyClick(f.editorOf(QStringLiteral("edit-name-field")), Qt::Key_Escape);
        break;
    case How::barrier: {
        QWidget *host = f.nav->findChild<QWidget *>(TaskEditSheet::sheetName);
        // Four pixels below the host's top edge, halfway across: a host 1280 wide is clicked at
        // (640, 4).
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(host->width() / 2, 4));
        break;
    }
    case How::besideCard: {
        // On a wide window the sheet spans it; its card stands in the middle.
        TaskEditSheet *sheet = f.sheet();
        // Sent to the sheet itself, not its host, near the left edge: a sheet 600 high is clicked
        // at (4, 300).
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, sheet->height() / 2));
        break;
    }
    }
    f.settle();
}

} // namespace

TEST_P(TaskEditCloses, AskOnlyWhenTheFormHoldsUnsavedInput)
{
    const CloseCase &c = GetParam();
    c.prepare(*this);
    // Catches a preparation that failed, before a missing sheet could pass for a successful close.
    ASSERT_TRUE(sheetOpen());
    if (c.asks) {
        // "继续编辑" first: the sheet stays with its input.
        dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), false);
        closeBy(*this, c.how);
        ASSERT_TRUE(waitUntil([this] { return asked(QStringLiteral("unsaved-form-dialog")) == 1; }));
        // The count shows only that the question was raised. These turns let the sheet act on the
        // answer, so a wrong close would be seen by the next check.
        settle();
        EXPECT_TRUE(sheetOpen()) << c.label;
        dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
        closeBy(*this, c.how);
        EXPECT_TRUE(waitClosed()) << c.label;
        // One question per attempt: having chosen to stay once must not silence the second.
        EXPECT_EQ(asked(QStringLiteral("unsaved-form-dialog")), 2);
    } else {
        closeBy(*this, c.how);
        EXPECT_TRUE(waitClosed()) << c.label;
        EXPECT_EQ(asked(QStringLiteral("unsaved-form-dialog")), 0) << c.label;
    }
    // Only the untouched edit stores a task beforehand, so one is allowed here; the name check
    // below catches a task saved from the form in the other cases.
    EXPECT_TRUE(tasks().size() <= 1);
    // Nothing is saved by leaving (the untouched edit's task was there before).
    for (const Task &t : tasks())
        EXPECT_EQ(t.name, QStringLiteral("既有任务"));
}

// Labels hold spaces, commas and Chinese, which test names do not allow, so cases are named by
// position: "clean" is case0, "typed" is case1. Adding one in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TaskEditCloses,
    ::testing::Values(CloseCase {"clean", [](TaskEditFixture &f) { f.open(); }, false},
        CloseCase {"typed",
            [](TaskEditFixture &f) {
                f.open();
                f.type("p92-title-field", "写");
            },
            true},
        CloseCase {"typed, Escape",
            [](TaskEditFixture &f) {
                f.open();
                f.type("p92-title-field", "写");
            },
            true, How::escape},
        CloseCase {"typed, beside the sheet",
            [](TaskEditFixture &f) {
                f.open();
                f.type("p92-title-field", "写");
            },
            true, How::barrier},
        CloseCase {"full form typed, Escape",
            [](TaskEditFixture &f) {
                f.open(std::nullopt, std::nullopt, false);
                f.type("edit-name-field", "写");
            },
            true, How::escapeInFullForm},
        CloseCase {"clean, beside the sheet", [](TaskEditFixture &f) { f.open(); }, false, How::barrier},
        CloseCase {"typed, beside the card",
            [](TaskEditFixture &f) {
                f.open();
                f.type("p92-title-field", "写");
            },
            true, How::besideCard},
        CloseCase {"repeat only",
            [](TaskEditFixture &f) {
                f.open();
                f.dialogs->answerDialog(QStringLiteral("task-repeat-sheet"), QStringLiteral("weekly"));
                f.click("p116-date-cap-repeat");
                // Without this wait the sheet could be closed before the rule arrived, and the
                // case would prove no more than "clean".
                ASSERT_TRUE(testsupport::waitUntil([&f] { return f.sheet()->repeatRule().has_value(); }));
            },
            false},
        CloseCase {"one drop",
            [](TaskEditFixture &f) {
                f.open();
                f.drop({f.writeFile(QStringLiteral("a.txt"), "a")});
            },
            true},
        CloseCase {"quick 会议 unfolded",
            [](TaskEditFixture &f) {
                f.open(std::nullopt, QStringLiteral("会议"));
                // Unfolding is the only difference from the folded case below, and it alone turns
                // a silent close into a question.
                f.unfold();
            },
            true},
        CloseCase {
            "quick 会议 folded", [](TaskEditFixture &f) { f.open(std::nullopt, QStringLiteral("会议")); }, false},
        CloseCase {"untouched edit",
            [](TaskEditFixture &f) {
                f.start();
                const qint64 id = f.insertTask(QStringLiteral("既有任务"), QStringLiteral("会议"));
                // Gives the task a stored custom value, so the case also shows that values loaded
                // into the form do not count as input.
                testsupport::await(saveTaskCustomFields(
                    *f.db, QString::number(id), {{QStringLiteral("会议地点"), QStringLiteral("三楼")}}));
                f.open(f.taskById(id));
            },
            false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(TaskEditFixture, DiscardingDeletesTheStoredFilesOfStagedItems)
{
    // The clicks below must follow this order: the photo button takes the first answer, the attach
    // button the second.
    files->answers.enqueue({writeFile(QStringLiteral("照片.jpg"), "jpg")});
    files->answers.enqueue({writeFile(QStringLiteral("清单.xlsx"), "xlsx")});
    open(std::nullopt, QStringLiteral("外出"));
    unfold();
    ASSERT_NE(w("edit-outdoor-photo-section"), nullptr);
    click("outdoor-photo-btn");
    ASSERT_TRUE(waitUntil([this] { return sheet()->stagedPhotos().size() == 1; }));
    click("p110-attach-quick");
    ASSERT_TRUE(waitUntil([this] { return sheet()->pendingPicked().size() == 1; }));
    // Paths are taken while the sheet exists, since its lists go with it. Checking that both files
    // exist makes their later absence proof of deletion.
    const QString photo = sheet()->stagedPhotos().first().path.value();
    const QString file = sheet()->pendingPicked().first().path.value();
    ASSERT_TRUE(QFile::exists(photo));
    ASSERT_TRUE(QFile::exists(file));

    dialogs->answerDialog(QStringLiteral("unsaved-form-dialog"), true);
    click("task-edit-close");
    ASSERT_TRUE(waitClosed());
    // Waited for apart from the close, because the files may disappear after the sheet does.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(photo) && !QFile::exists(file); }));
    EXPECT_TRUE(attachments().isEmpty());
}

TEST_F(TaskEditFixture, APickThatReturnsAfterTheCloseLeavesNoFile)
{
    // Must be set before open(), which registers the picker through start().
    heldPicker = true;
    open();
    unfold();
    click("p110-attach-quick");
    ASSERT_EQ(held->asked, 1);
    // No answer is scripted here: a pick still pending does not hold up the close.
    click("task-edit-close");
    ASSERT_TRUE(waitClosed());
    held->answer({writeFile(QStringLiteral("迟到.docx"), "late")});
    // More turns than usual, so that a late copy has time to be made; looking too early would find
    // nothing and prove nothing.
    settle(30);
    // Only the picked source stays: the copy made in the attachment store is gone again.
    EXPECT_TRUE(waitUntil([] {
        QStringList left;
        // A std::function because the walk calls itself for subfolders. Paths containing
        // "/outside/" are skipped, so the picked source does not count as a leftover.
        std::function<void(const QDir &)> walk = [&](const QDir &d) {
            for (const QFileInfo &fi : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (fi.isDir())
                    walk(QDir(fi.filePath()));
                else if (fi.fileName().endsWith(QStringLiteral(".docx"))
                    && !fi.filePath().contains(QStringLiteral("/outside/")))
                    left << fi.filePath();
            }
        };
        walk(QDir(testsupport::testDir()));
        return left.isEmpty();
    }));
    EXPECT_TRUE(attachments().isEmpty());
}

TEST_F(TaskEditFixture, TheUnsavedDialogAsksInItsOwnWordsAndOnlyDiscardCloses)
{
    open();
    // Comes after open(), because nav is null until the fixture has started.
    dialogs->openForReal(QStringLiteral("unsaved-form-dialog"), nav);
    type("p92-title-field", "未保存");
    click("task-edit-close");
    ASSERT_TRUE(waitUntil([this] { return nav->findChild<QWidget *>(QStringLiteral("unsaved-form-stay")); }));
    EXPECT_EQ(
        nav->findChild<AppText *>(QStringLiteral("unsaved-form-dialog-title"))->text(), QStringLiteral("内容尚未保存"));
    EXPECT_EQ(nav->findChild<AppText *>(QStringLiteral("unsaved-form-dialog-message"))->text(),
        QStringLiteral("确定放弃？当前已填写的内容将丢失"));
    EXPECT_EQ(nav->findChild<QAbstractButton *>(QStringLiteral("unsaved-form-discard"))->text(),
        QStringLiteral("放弃并退出"));
    click(QStringLiteral("unsaved-form-stay"));
    // The dialog has to be gone before the sheet is checked and the close button is clicked again.
    ASSERT_TRUE(waitUntil([this] { return !nav->findChild<QWidget *>(QStringLiteral("unsaved-form-stay")); }));
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(find<taskedit::FormField>(QStringLiteral("p92-title-field"))->text(), QStringLiteral("未保存"));

    click("task-edit-close");
    ASSERT_TRUE(waitUntil([this] { return nav->findChild<QWidget *>(QStringLiteral("unsaved-form-discard")); }));
    click(QStringLiteral("unsaved-form-discard"));
    EXPECT_TRUE(waitClosed());
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_F(TaskEditFixture, TheSignOutQuestionIsYesOnlyForItsConfirmButton)
{
    start();
    dialogs->openForReal(QStringLiteral("logout-confirm-dialog"), nav);
    struct Case
    {
        const char *press; // nullptr: a click beside the dialog
        bool expected;
    } cases[] = {{"logout-confirm-ok", true}, {"logout-confirm-cancel", false}, {nullptr, false}};
    for (const Case &c : cases) {
        std::optional<bool> answer;
        // Context and result pointer are parameters, not captures: a coroutine copies parameters
        // into its own frame, while captures stay in the lambda object.
        auto ask = [](QWidget *context, std::optional<bool> *out) -> QCoro::Task<> {
            auto asking = confirmLogout(context);
            *out = co_await asking;
        };
        // Spawned, not awaited, because the answer depends on the click made further down.
        async::spawn(ask(page, &answer), QStringLiteral("[test]"));
        ASSERT_TRUE(waitUntil([this] { return nav->findChild<QWidget *>(QStringLiteral("logout-confirm-ok")); }));
        EXPECT_EQ(nav->findChild<AppText *>(QStringLiteral("logout-confirm-dialog-title"))->text(),
            QStringLiteral("退出登录"));
        if (c.press) {
            click(QString::fromLatin1(c.press));
        } else {
            QWidget *host = nav->findChild<QWidget *>(QStringLiteral("logout-confirm-dialog"));
            QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
        }
        // An empty optional means no answer yet, which keeps a pending question apart from a false
        // one.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected) << (c.press ? c.press : "beside");
        // Lets the finished dialog go, so the next round does not find the old button.
        settle();
    }
}
