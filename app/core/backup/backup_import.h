// The records of applying a backup: the three strategies, what each table took, and the request
// that sends the written settings rows to the server afterwards.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct AuthState;
class KvPushRequester;

enum class ImportStrategy { merge, overwrite, skipNew };

// "合并（新者胜）", "覆盖（以备份为准）", "仅新增（不动已有）".
QString importStrategyLabel(ImportStrategy strategy);

struct TableChange
{
    int added = 0;
    int updated = 0;
    int skipped = 0;

    bool operator==(const TableChange &) const = default;
};

struct ImportResult
{
    ImportStrategy strategy = ImportStrategy::merge;
    // "tasks", "moduleItems", "attachments", "taskLogs", "deletedRecords", "cabinetTags", always all six.
    QList<std::pair<QString, TableChange>> changes;
    int kvWritten = 0;
    // Key-value entries of the backup not taken because their key is not a "sync_kv_" row.
    int kvSkipped = 0;
    int filesRestored = 0;
    QStringList kvKeys; // the full app_settings keys written, in the order written

    TableChange change(const QString &key) const;
};

// The item names (the keys without "sync_kv_") the sync engine is asked to push after an import:
// none unless rows were written and a user who is not a guest is signed in.
QStringList importKvPushItems(const ImportResult &result, const AuthState &auth);
// Asks the engine for each of those items; a failing request is ignored.
void requestImportKvPush(const ImportResult &result, const AuthState &auth, KvPushRequester &engine);
