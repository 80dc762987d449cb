// TaskDao on app_settings: any row by key, the read-modify-write of one row, and a row written in one
// transaction with the tasks it renames. What the synchronised rows mean is core/logic/settings.
#include "core/db/task_dao.h"

#include "core/utils/text_util.h"

#include "platform/async/clock.h"

using sql::Connection;

namespace {

std::optional<QString> readSetting(Connection &c, const QString &key)
{
    const std::optional<AppSetting> row = appSettingsTable.selectOne(c, QStringLiteral("WHERE \"key\" = ?"), {key});
    if (!row)
        return std::nullopt;
    return row->value;
}

// One statement, so a reader never finds the row missing between a delete and an insert.
void writeSetting(Connection &c, const QString &key, const QString &value)
{
    c.execute(QStringLiteral("INSERT INTO app_settings (\"key\", \"value\") VALUES (?, ?) "
                             "ON CONFLICT (\"key\") DO UPDATE SET \"value\" = excluded.\"value\""),
        {key, value});
}

} // namespace

// ---- any row -------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TaskDao::getSetting(QString key)
{
    auto work = _db.run([key](Connection &c) { return readSetting(c, key); });
    co_return co_await work;
}

async::Stream<std::optional<QString>> TaskDao::watchSetting(QString key)
{
    return _db.watch({QStringLiteral("app_settings")}, [key](Connection &c) { return readSetting(c, key); });
}

QCoro::Task<> TaskDao::putSetting(QString key, QString value)
{
    auto work = _db.run([key, value](Connection &c) { writeSetting(c, key, value); });
    co_await work;
}

QCoro::Task<> TaskDao::removeSetting(QString key)
{
    auto work = _db.run([key](Connection &c) { appSettingsTable.remove(c, QStringLiteral("\"key\" = ?"), {key}); });
    co_await work;
}

QCoro::Task<std::optional<QString>> TaskDao::updateSetting(
    QString key, std::function<std::optional<QString>(const std::optional<QString> &)> change)
{
    // Every statement runs on the one worker in the order sent, and the read and the write share a
    // transaction: a second change of the key always starts from what the first one stored.
    auto work = _db.transaction([key, change = std::move(change)](Connection &c) {
        const std::optional<QString> current = readSetting(c, key);
        const std::optional<QString> next = change(current);
        if (!next || next == current)
            return current;
        writeSetting(c, key, *next);
        return next;
    });
    co_return co_await work;
}

// ---- a row written together with the tasks it renames -------------------------------------------

QCoro::Task<int> TaskDao::putSettingAndReassignCategory(QString key, QString value, QString oldCategory, QString newCategory)
{
    TasksCompanion changes;
    changes.category = std::move(newCategory);
    changes.updatedAt = async::Clock::current().now();
    auto work = _db.transaction([key, value, changes = std::move(changes), oldCategory](Connection &c) {
        writeSetting(c, key, value);
        return tasksTable.update(c, changes, QStringLiteral("category = ?"), {oldCategory});
    });
    co_return co_await work;
}

QCoro::Task<int> TaskDao::putSettingAndReassignDepartment(
    QString key, QString value, QString oldDepartment, std::optional<QString> newDepartment)
{
    std::optional<QString> trimmedNew;
    if (newDepartment) {
        const QString trimmed = textutil::trimmed(*newDepartment);
        if (!trimmed.isEmpty())
            trimmedNew = trimmed;
    }
    TasksCompanion changes;
    changes.department = trimmedNew;
    changes.updatedAt = async::Clock::current().now();
    auto work = _db.transaction([key, value, changes = std::move(changes), oldDepartment](Connection &c) {
        writeSetting(c, key, value);
        return tasksTable.update(c, changes, QStringLiteral("department = ?"), {oldDepartment});
    });
    co_return co_await work;
}
