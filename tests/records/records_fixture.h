// The Records tab and the knowledge base inside the whole root as the start-up builds it: a real
// SQLite file, memory preferences, recorded push requests, the clock at Tue 2026-03-10 12:00 in
// Shanghai, dialogs answered by script (sheets opened for real where a test drives them) and the
// toast sink. The user enters as a guest.
#pragma once

#include "app/root_fixture.h"

#include "core/db/task_dao.h"
#include "core/logic/settings_kv_rows.h"
#include "design_system/app_toast.h"
#include "design_system/theme_controllers.h"
#include "pages/home/home_shell.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace recordstest {

inline QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

struct RecordsFixture : rootfixture::RootFixture
{
    async::ManualClock clock {at(2026, 3, 10)};
    async::ScopedClock scopedClock {&clock};
    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();
    AppToast::TestSink toasts;

    ~RecordsFixture() override
    {
        // Everything that holds a timer of the manual clock goes before the clock does.
        scope.reset();
        settle();
    }

    // A guest in a window of this size, the home shell shown.
    void startGuest(QSize size = QSize(390, 844))
    {
        start(size);
        nav()->setDialogService(dialogs);
        testsupport::await(auth().enterAsGuest());
        ASSERT_TRUE(testsupport::waitUntil([this] { return gateShowsHome(); }));
        settle();
    }

    TaskDao &dao() { return db->taskDao(); }

    template<typename T = QWidget> T *find(const QString &key) const
    {
        const auto all = app->findChildren<T *>(key);
        for (T *w : all)
            if (w->isVisible())
                return w;
        return all.isEmpty() ? nullptr : all.first();
    }
    bool has(const QString &key) const { return find(key) != nullptr; }
    bool shown(const QString &key) const
    {
        QWidget *w = find(key);
        return w && w->isVisible();
    }
    void tap(const QString &key)
    {
        QWidget *w = find(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void tapWidget(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // As a Chinese keyboard types: the whole text committed at once.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setText(text);
        settle();
    }
    bool waitFor(const QString &key, int ms = 3000)
    {
        return testsupport::waitUntil([&] { return has(key); }, ms);
    }
    bool waitToast(const QString &text, int ms = 3000)
    {
        return testsupport::waitUntil([&] { return toasts.messages().contains(text); }, ms);
    }

    qint64 addTask(const QString &name, const QString &category, QDateTime deadline = {},
        TaskStatus status = TaskStatus::progress)
    {
        if (!deadline.isValid())
            deadline = at(2026, 3, 12, 17);
        TasksCompanion row
            = TasksCompanion::insert(name, TaskSource::other, deadline.addDays(-3), deadline, status, TaskPriority::mid);
        row.category = category;
        if (status == TaskStatus::done)
            row.completedAt = std::optional<QDateTime>(deadline.addDays(-1));
        return testsupport::await(dao().insertTask(row));
    }
    QList<Task> allTasks() { return testsupport::await(dao().getAllTasks()); }
    std::optional<Task> task(qint64 id) { return testsupport::await(dao().getById(id)); }
    std::optional<QString> categoriesRow()
    {
        return testsupport::await(dao().getSetting(QString::fromLatin1(workCategoriesRowKey)));
    }

    QList<ui::ScriptedDialogService::Request> requestsOf(ui::ScriptedDialogService::Kind kind) const
    {
        QList<ui::ScriptedDialogService::Request> out;
        for (const auto &r : dialogs->requests())
            if (r.kind == kind)
                out.append(r);
        return out;
    }

    void shot(const QString &name)
    {
        for (int i = 0; i < 10; ++i)
            settle();
        QTest::qWait(350);
        settle();
        testsupport::saveScreenshot(scope.get(), name);
    }
    void setDark(bool dark)
    {
        container().read(themeControllerProvider.notifier()).setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        for (int i = 0; i < 20; ++i)
            settle();
        QTest::qWait(400);
    }
};

} // namespace recordstest
