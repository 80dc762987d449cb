// The names under which data travels to the server: the fixed list of server keys, the key of each
// work module's records, the key-value items kept in "sync_kv_" settings rows, and which sync key a
// deletion record's kind belongs to.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

enum class WorkModule;

namespace synckeys {

inline constexpr auto tasks = "work_tasks_data";
inline constexpr auto attachments = "attachments_data";
inline constexpr auto deletedLog = "deleted_log_v1";

// Key-value items: each travels as the text of the settings row kvRowPrefix + item.
inline constexpr auto kvRowPrefix = "sync_kv_";
inline constexpr auto workCategories = "work_categories";
inline constexpr auto departments = "departments";
inline constexpr auto docTemplates = "doc_templates";
inline constexpr auto notifyPartyTemplates = "notify_party_templates";
inline constexpr auto userProfile = "user_profile";
inline constexpr auto taskStages = "task_stages";

// The settings-row key of a key-value item: "sync_kv_" + item.
QString kvRowKey(const QString &item);

} // namespace synckeys

// The key of each work module whose records travel, in their fixed order: meeting, document, trip,
// seal, supply, schedule. Duty records never leave the device, so duty has no key.
const QList<std::pair<WorkModule, QString>> &moduleSyncKeys();
std::optional<QString> moduleSyncKey(WorkModule module);

// The 23 keys the server holds, in their fixed order; a pull applies and a push sends nothing else.
const QStringList &serverSyncKeys();

// The sync key under which records of a deletion kind travel: "task", "attachment" and the names of
// the six travelling work modules have one; "duty" and every other text have none.
std::optional<QString> syncKeyOfKind(const QString &kind);
