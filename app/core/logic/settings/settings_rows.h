// The synchronised settings rows "sync_kv_…" as their readers see them, over the data-access object's
// plain rows: watches mapped through the row readers, saves of the encoded value, and the start-up
// seeds. Saves ask for no push: the editor asks the sync engine afterwards (KvPushRequester).
#pragma once

#include "core/logic/documents/doc_templates.h"
#include "core/logic/profile/user_profile_kv.h"
#include "core/logic/tasks/notify_templates.h"

#include "platform/async/stream.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class TaskDao;

namespace settingsrows {

async::Stream<QStringList> watchAllCategories(TaskDao &dao);
QCoro::Task<> saveCustomCategories(TaskDao &dao, QStringList names);
async::Stream<QStringList> watchDepartments(TaskDao &dao);
QCoro::Task<> saveDepartments(TaskDao &dao, QStringList names);
// The list saved and every task of the old name (the recycle bin included) moved to the new one, in
// one transaction. Returns the tasks changed. A department moved to none or a blank name is cleared.
QCoro::Task<int> saveCategoriesAndReassign(TaskDao &dao, QStringList names, QString oldCategory, QString newCategory);
QCoro::Task<int> saveDepartmentsAndReassign(
    TaskDao &dao, QStringList names, QString oldDepartment, std::optional<QString> newDepartment);
async::Stream<QList<DocTemplate>> watchDocTemplates(TaskDao &dao);
QCoro::Task<> saveDocTemplates(TaskDao &dao, QList<DocTemplate> templates);
async::Stream<QList<NotifyTemplate>> watchNotifyTemplates(TaskDao &dao);
QCoro::Task<> saveNotifyTemplates(TaskDao &dao, QList<NotifyTemplate> templates);
QCoro::Task<std::optional<UserProfileKv>> getUserProfileKv(TaskDao &dao);
async::Stream<std::optional<UserProfileKv>> watchUserProfileKv(TaskDao &dao);
QCoro::Task<> saveUserProfileKv(TaskDao &dao, UserProfileKv profile);

// Start-up seeds. The categories row is written with the built-ins when missing and rewritten in its
// current form when older; the document templates are written only when their row is missing (a
// list the user emptied stays empty). ensureSettingsBootstrap runs both, in that order, and is what
// start-up calls after the overdue scan; running it again changes nothing.
QCoro::Task<> ensureCategoriesBootstrap(TaskDao &dao);
QCoro::Task<> ensureDocTemplatesBootstrap(TaskDao &dao);
QCoro::Task<> ensureSettingsBootstrap(TaskDao &dao);

} // namespace settingsrows
