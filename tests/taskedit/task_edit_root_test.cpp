// The sheet in the real root: opened from the home shell of a guest over the app's own navigator and
// dialogs (nothing scripted), typed into, saved with Enter, and the task is in the database.
#include "app/root_fixture.h"

#include "core/db/task_dao.h"
#include "pages/widgets/task_edit/task_edit_sheet.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"

#include "design_system/app_toast.h"

#include "platform/async/spawn.h"

#include <QLineEdit>

using testsupport::waitUntil;

namespace {

struct TaskEditRootTest : rootfixture::RootFixture
{
    AppToast::TestSink toasts;
};

} // namespace

TEST_F(TaskEditRootTest, TheQuickSheetOfTheHomeShellSavesATask)
{
    start(QSize(1280, 800));
    testsupport::await(auth().enterAsGuest());
    settle();
    ASSERT_TRUE(waitUntil([this] { return gateShowsHome(); }));
    QWidget *home = gate()->screen();
    async::spawn(TaskEditSheet::show(home, std::nullopt, std::nullopt, true), QStringLiteral("[test]"));
    ASSERT_TRUE(waitUntil([this] { return nav()->findChild<TaskEditSheet *>() != nullptr; }));
    auto *title = nav()->findChild<taskedit::FormField *>(QStringLiteral("p92-title-field"));
    ASSERT_NE(title, nullptr);
    // The title takes the keys at once.
    EXPECT_TRUE(waitUntil([&] { return title->window()->focusWidget() == title->lineEdit(); }));
    title->lineEdit()->insert(QStringLiteral("整理会议纪要"));
    QTest::keyClick(title->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return nav()->findChild<TaskEditSheet *>() == nullptr; }))
        << toasts.messages().join(QLatin1Char('|')).toStdString();
    const QList<Task> tasks = testsupport::await(db->taskDao().getAllTasks());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first().name, QStringLiteral("整理会议纪要"));
    EXPECT_EQ(tasks.first().category, QStringLiteral("任务"));
}
