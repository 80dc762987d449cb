// The root as the start-up builds it, entered as a guest, with the dialogs answered by script and
// the toasts recorded: the ground of the home shell's tests.
#pragma once

#include "app/root_fixture.h"
#include "core/db/task_dao.h"
#include "design_system/app_toast.h"
#include "pages/desktop/desktop_controls.h"
#include "pages/desktop/desktop_detail_pane.h"
#include "pages/desktop/desktop_mid_column.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/desktop/desktop_side_nav.h"
#include "pages/home/home_shell.h"
#include "pages/home/phone_tab_shell.h"
#include "providers/desktop_providers.h"

#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTest>

namespace shelltest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

struct ShellFixture : rootfixture::RootFixture
{
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;

    // Signs in as a guest with a window of this size and waits for the home shell.
    void startGuest(QSize size = QSize(1440, 900))
    {
        start(size);
        nav()->setDialogService(dialogs);
        testsupport::await(auth().enterAsGuest());
        ASSERT_TRUE(testsupport::waitUntil([this] { return gateShowsHome(); }));
        settle();
    }

    HomeShell *home() const { return qobject_cast<HomeShell *>(gate()->screen()); }
    DesktopShell *desktop() const { return home() ? home()->desktopShell() : nullptr; }
    template<typename T = QWidget> T *find(const QString &key) const { return app->findChild<T *>(key); }
    bool has(const QString &key) const { return find(key) != nullptr; }
    void clickKey(const QString &key, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, button, mods, w->rect().center());
        settle();
    }
    DesktopLayoutState layout() { return container().read(desktopLayoutProvider); }
    DesktopLayoutNotifier &layoutNotifier() { return container().read(desktopLayoutProvider.notifier()); }
    TaskDao &dao() { return db->taskDao(); }

    qint64 addTask(const QString &name, TaskStatus status = TaskStatus::progress, QDateTime deadline = {},
        std::optional<QString> remark = std::nullopt)
    {
        if (!deadline.isValid())
            deadline = QDateTime::currentDateTime().addDays(3);
        TasksCompanion c
            = TasksCompanion::insert(name, TaskSource::oral, deadline, deadline, status, TaskPriority::mid);
        if (remark)
            c.remark = *remark;
        if (status == TaskStatus::done)
            c.completedAt = std::optional<QDateTime>(deadline.addDays(-1));
        return testsupport::await(dao().insertTask(c));
    }
    std::optional<Task> task(qint64 id) { return testsupport::await(dao().getById(id)); }
    // The dialogs asked so far, by kind.
    QList<ui::ScriptedDialogService::Request> requestsOf(ui::ScriptedDialogService::Kind kind) const
    {
        QList<ui::ScriptedDialogService::Request> out;
        for (const auto &r : dialogs->requests())
            if (r.kind == kind)
                out.append(r);
        return out;
    }
    // Waits out the short motions (entry highlight, width changes) and saves the window.
    void snap(const QString &name)
    {
        QTest::qWait(300);
        testsupport::saveScreenshot(scope.get(), name);
    }
    void resizeWindow(int w, int h)
    {
        scope->resize(w, h);
        settle();
    }
};

} // namespace shelltest
