// The Records tab and the knowledge base inside the whole root as the start-up builds it: a real
// SQLite file, memory preferences, recorded push requests, the clock at Tue 2026-03-10 12:00 in
// Shanghai, dialogs answered by script (sheets opened for real where a test drives them) and the
// toast sink. The user enters as a guest.
#pragma once

#include "core/db/task_dao.h"
#include "core/logic/settings/settings_kv_rows.h"
#include "pages/home/home_shell.h"

#include "platform/async/spawn.h"
#include "platform/ui/scripted_dialog_service.h"

#include "support/root_screen_fixture.h"

#include <QAbstractButton>

namespace recordstest {

inline QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

struct RecordsFixture : testsupport::RootScreenFixture
{
    RecordsFixture()
        : RootScreenFixture(at(2026, 3, 10))
    {
    }

    std::shared_ptr<ui::ScriptedDialogService> dialogs = std::make_shared<ui::ScriptedDialogService>();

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
};

} // namespace recordstest
