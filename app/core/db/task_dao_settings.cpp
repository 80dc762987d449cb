// TaskDao on app_settings: any row by key, the read-modify-write of one row, the synchronised rows
// "sync_kv_…" mapped to what their readers see, and the two start-up seeds.
#include "core/db/task_dao.h"

#include "core/logic/categories.h"
#include "core/logic/departments.h"
#include "core/logic/settings_kv_rows.h"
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

// ---- the synchronised rows -----------------------------------------------------------------------

async::Stream<QStringList> TaskDao::watchAllCategories()
{
    return watchSetting(QLatin1String(workCategoriesRowKey)).map([](const std::optional<QString> &text) {
        return categoriesFromRow(text);
    });
}

QCoro::Task<> TaskDao::saveCustomCategories(QStringList names)
{
    auto work = putSetting(QLatin1String(workCategoriesRowKey), encodeCustomCategories(names));
    co_await work;
}

async::Stream<QStringList> TaskDao::watchDepartments()
{
    return watchSetting(QLatin1String(departmentsRowKey)).map([](const std::optional<QString> &text) {
        return departmentsFromRow(text);
    });
}

QCoro::Task<> TaskDao::saveDepartments(QStringList names)
{
    auto work = putSetting(QLatin1String(departmentsRowKey), encodeDepartments(names));
    co_await work;
}

QCoro::Task<int> TaskDao::saveCategoriesAndReassign(QStringList names, QString oldCategory, QString newCategory)
{
    TasksCompanion changes;
    changes.category = std::move(newCategory);
    changes.updatedAt = async::Clock::current().now();
    const QString list = encodeCustomCategories(names);
    auto work = _db.transaction([list, changes = std::move(changes), oldCategory](Connection &c) {
        writeSetting(c, QLatin1String(workCategoriesRowKey), list);
        return tasksTable.update(c, changes, QStringLiteral("category = ?"), {oldCategory});
    });
    co_return co_await work;
}

QCoro::Task<int> TaskDao::saveDepartmentsAndReassign(
    QStringList names, QString oldDepartment, std::optional<QString> newDepartment)
{
    std::optional<QString> value;
    if (newDepartment) {
        const QString trimmed = textutil::trimmed(*newDepartment);
        if (!trimmed.isEmpty())
            value = trimmed;
    }
    TasksCompanion changes;
    changes.department = value;
    changes.updatedAt = async::Clock::current().now();
    const QString list = encodeDepartments(names);
    auto work = _db.transaction([list, changes = std::move(changes), oldDepartment](Connection &c) {
        writeSetting(c, QLatin1String(departmentsRowKey), list);
        return tasksTable.update(c, changes, QStringLiteral("department = ?"), {oldDepartment});
    });
    co_return co_await work;
}

async::Stream<QList<DocTemplate>> TaskDao::watchDocTemplates()
{
    return watchSetting(QLatin1String(docTemplatesRowKey)).map([](const std::optional<QString> &text) {
        return docTemplatesFromRow(text);
    });
}

QCoro::Task<> TaskDao::saveDocTemplates(QList<DocTemplate> templates)
{
    auto work = putSetting(QLatin1String(docTemplatesRowKey), encodeDocTemplates(templates));
    co_await work;
}

async::Stream<QList<NotifyTemplate>> TaskDao::watchNotifyTemplates()
{
    return watchSetting(QLatin1String(notifyTemplatesRowKey)).map([](const std::optional<QString> &text) {
        return notifyTemplatesFromRow(text);
    });
}

QCoro::Task<> TaskDao::saveNotifyTemplates(QList<NotifyTemplate> templates)
{
    auto work = putSetting(QLatin1String(notifyTemplatesRowKey), encodeNotifyTemplates(templates));
    co_await work;
}

QCoro::Task<std::optional<UserProfileKv>> TaskDao::getUserProfileKv()
{
    auto read = getSetting(QLatin1String(userProfileRowKey));
    const std::optional<QString> text = co_await read;
    co_return userProfileFromRow(text);
}

async::Stream<std::optional<UserProfileKv>> TaskDao::watchUserProfileKv()
{
    return watchSetting(QLatin1String(userProfileRowKey)).map([](const std::optional<QString> &text) {
        return userProfileFromRow(text);
    });
}

QCoro::Task<> TaskDao::saveUserProfileKv(UserProfileKv profile)
{
    auto work = putSetting(QLatin1String(userProfileRowKey), profile.encode());
    co_await work;
}

// ---- start-up seeds ------------------------------------------------------------------------------

QCoro::Task<> TaskDao::ensureCategoriesBootstrap()
{
    // categoriesBootstrapText is pure, so it may run on the worker inside the transaction.
    auto work = updateSetting(QLatin1String(workCategoriesRowKey), categoriesBootstrapText);
    co_await work;
}

QCoro::Task<> TaskDao::ensureDocTemplatesBootstrap()
{
    auto work = updateSetting(QLatin1String(docTemplatesRowKey), docTemplatesBootstrapText);
    co_await work;
}

QCoro::Task<> TaskDao::ensureSettingsBootstrap()
{
    auto categories = ensureCategoriesBootstrap();
    co_await categories;
    auto templates = ensureDocTemplatesBootstrap();
    co_await templates;
}
