/*
 * Sits between typed settings and the text rows the dao stores. A watch maps each text through a
 * row reader; a save encodes the whole value first and hands the dao one finished text. The
 * reassign calls pass the list and the renamed value together, and the seeding calls pass a
 * function to apply to the row's text.
 */
#include "core/logic/settings/settings_rows.h"

#include "core/db/task_dao.h"
#include "core/logic/settings/settings_kv_rows.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/tasks/departments.h"

// The dao is the database's own, which outlives every caller; each routine that waits takes what it
// writes by value, so nothing it holds goes away across a suspension.
namespace settingsrows {

async::Stream<QStringList> watchAllCategories(TaskDao &dao)
{
    // The optional goes on unopened, so categoriesFromRow decides what an absent text means. The
    // lambda captures nothing, so the stream keeps no reference to this call's locals.
    return dao.watchSetting(QLatin1String(workCategoriesRowKey)).map([](const std::optional<QString> &text) {
        return categoriesFromRow(text);
    });
}

QCoro::Task<> saveCustomCategories(TaskDao &dao, QStringList names)
{
    auto work = dao.putSetting(QLatin1String(workCategoriesRowKey), encodeCustomCategories(names));
    co_await work;
}

async::Stream<QStringList> watchDepartments(TaskDao &dao)
{
    return dao.watchSetting(QLatin1String(departmentsRowKey)).map([](const std::optional<QString> &text) {
        return departmentsFromRow(text);
    });
}

QCoro::Task<> saveDepartments(TaskDao &dao, QStringList names)
{
    auto work = dao.putSetting(QLatin1String(departmentsRowKey), encodeDepartments(names));
    co_await work;
}

QCoro::Task<int> saveCategoriesAndReassign(TaskDao &dao, QStringList names, QString oldCategory, QString newCategory)
{
    // List and names travel in one call, so no task is left on a name the saved list has lost.
    // Both names can be moved because this coroutine owns its copies.
    auto work = dao.putSettingAndReassignCategory(
        QLatin1String(workCategoriesRowKey), encodeCustomCategories(names), std::move(oldCategory), std::move(newCategory));
    co_return co_await work;
}

QCoro::Task<int> saveDepartmentsAndReassign(
    TaskDao &dao, QStringList names, QString oldDepartment, std::optional<QString> newDepartment)
{
    // newDepartment stays optional down to the dao: a task may have no department, whereas the
    // category variant needs a name to move to.
    auto work = dao.putSettingAndReassignDepartment(
        QLatin1String(departmentsRowKey), encodeDepartments(names), std::move(oldDepartment), std::move(newDepartment));
    co_return co_await work;
}

async::Stream<QList<DocTemplate>> watchDocTemplates(TaskDao &dao)
{
    return dao.watchSetting(QLatin1String(docTemplatesRowKey)).map([](const std::optional<QString> &text) {
        return docTemplatesFromRow(text);
    });
}

QCoro::Task<> saveDocTemplates(TaskDao &dao, QList<DocTemplate> templates)
{
    auto work = dao.putSetting(QLatin1String(docTemplatesRowKey), encodeDocTemplates(templates));
    co_await work;
}

async::Stream<QList<NotifyTemplate>> watchNotifyTemplates(TaskDao &dao)
{
    return dao.watchSetting(QLatin1String(notifyTemplatesRowKey)).map([](const std::optional<QString> &text) {
        return notifyTemplatesFromRow(text);
    });
}

QCoro::Task<> saveNotifyTemplates(TaskDao &dao, QList<NotifyTemplate> templates)
{
    auto work = dao.putSetting(QLatin1String(notifyTemplatesRowKey), encodeNotifyTemplates(templates));
    co_await work;
}

QCoro::Task<std::optional<UserProfileKv>> getUserProfileKv(TaskDao &dao)
{
    auto read = dao.getSetting(QLatin1String(userProfileRowKey));
    const std::optional<QString> text = co_await read;
    co_return userProfileFromRow(text);
}

async::Stream<std::optional<UserProfileKv>> watchUserProfileKv(TaskDao &dao)
{
    return dao.watchSetting(QLatin1String(userProfileRowKey)).map([](const std::optional<QString> &text) {
        return userProfileFromRow(text);
    });
}

QCoro::Task<> saveUserProfileKv(TaskDao &dao, UserProfileKv profile)
{
    auto work = dao.putSetting(QLatin1String(userProfileRowKey), profile.encode());
    co_await work;
}

QCoro::Task<> ensureCategoriesBootstrap(TaskDao &dao)
{
    // categoriesBootstrapText is pure, so it may run on the worker inside the transaction.
    auto work = dao.updateSetting(QLatin1String(workCategoriesRowKey), categoriesBootstrapText);
    co_await work;
}

QCoro::Task<> ensureDocTemplatesBootstrap(TaskDao &dao)
{
    // The function is passed, not its result, so it works on the text found during the update and
    // not on one read earlier.
    auto work = dao.updateSetting(QLatin1String(docTemplatesRowKey), docTemplatesBootstrapText);
    co_await work;
}

QCoro::Task<> ensureSettingsBootstrap(TaskDao &dao)
{
    // QCoro tasks start running when called, so the second is created only after the first has
    // been awaited; creating both up front would let them overlap. An exception from the first
    // ends this routine before the templates row is touched.
    auto categories = ensureCategoriesBootstrap(dao);
    co_await categories;
    auto templates = ensureDocTemplatesBootstrap(dao);
    co_await templates;
}

} // namespace settingsrows
