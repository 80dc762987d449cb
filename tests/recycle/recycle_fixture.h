// The ground of the recycle-bin, template-sheet and share-in screen tests: a real SQLite file,
// memory preferences, the loopback server for signing in, a manual clock at Thu 2026-03-05 10:00,
// scripted dialogs and pickers, recorded push requests, the toast sink, and a navigator inside the
// theme and the root scope with the app's route table.
#pragma once

#include "pages/widgets/calendar/calendar_card_picker.h"

#include "support/page_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

namespace recycletest {

inline QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

using testsupport::HeldFilePicker;

struct RecycleFixture : testsupport::AppPageFixture
{
    RecycleFixture()
        : AppPageFixture(at(2026, 3, 5, 10, 0))
    {
        themeMotionMs = 400;
    }

    qint64 addTask(const QString &name, QDateTime assigned, std::optional<QDateTime> deletedAt = std::nullopt,
        const QString &category = QStringLiteral("任务"), const QString &code = {})
    {
        TasksCompanion c = TasksCompanion::insert(
            name, TaskSource::oral, assigned, assigned.addDays(3), TaskStatus::progress, TaskPriority::mid);
        c.category = category;
        c.createdAt = assigned;
        c.updatedAt = assigned;
        if (!code.isEmpty())
            c.code = code;
        if (deletedAt)
            c.deletedAt = std::optional<QDateTime>(*deletedAt);
        return testsupport::await(dao().insertTask(c));
    }
    std::optional<Task> task(qint64 id) { return testsupport::await(dao().getById(id)); }
};

} // namespace recycletest
