// The pull: the server's whole data set applied to the local database. The deletion log first, then
// the records of tasks, modules and attachments one by one with the newer change time winning, then
// the synchronised settings rows. A key with a local change waiting is left alone: the next push
// merges it instead.
#include "core/sync/sync_engine.h"

#include "core/db/remote_time.h"
#include "core/db/task_dao.h"
#include "core/network/http_failure.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_keys.h"
#include "core/sync/sync_merge.h"
#include "core/utils/time_util.h"
#include "providers/sync_providers.h"

#include "platform/async/clock.h"
#include "platform/async/spawn.h"

#include <QDebug>

#include <cmath>

namespace {

// The local date-time of 0 ms since the epoch: the time of a remote record that has none.
constexpr RemoteTime kUnknownRemoteUpdatedAt = RemoteTime::fromMillis(0);

std::optional<QString> remoteText(const Json &remote, const QString &key)
{
    const auto it = remote.find(key.toStdString());
    if (it == remote.end() || !it->is_string())
        return std::nullopt;
    return jsonutil::toQ(it->get_ref<const std::string &>());
}

// The id of a received record: none when absent (null counts as absent), an error when present and
// not a number.
std::optional<qint64> recordId(const Json &element)
{
    const auto it = element.find("id");
    if (it == element.end() || it->is_null())
        return std::nullopt;
    // A number beyond qint64 names no row: the record counts as one without an id.
    if (it->is_number())
        return jsonutil::integerOf(*it);
    throw SyncRecordError(QStringLiteral("记录的 id 不是数字"));
}

std::optional<qint64> remoteMicros(const Json &element)
{
    const auto it = element.find("updatedAt");
    const QString text = it == element.end() ? QString() : synccodec::textForm(&*it).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    return timeutil::parseIsoMicros(text);
}

// Killed by a tombstone: deleted elsewhere and not changed after that deletion.
bool killed(const QHash<qint64, qint64> &tombstones, qint64 id, const std::optional<qint64> &micros)
{
    const auto it = tombstones.constFind(id);
    if (it == tombstones.cend())
        return false;
    return micros.value_or(kUnknownRemoteUpdatedAt.micros) <= *it * 1000;
}

bool isModuleKey(const QString &key)
{
    for (const auto &[module, moduleKey] : moduleSyncKeys()) {
        if (key == moduleKey)
            return true;
    }
    return false;
}

QString moduleTextOf(const QList<ModuleItem> &rows, const QString &key)
{
    return encodeModuleItems(rows).value(key, QStringLiteral("[]"));
}

// Id and change time of each local row (of one module, when given).
template<class Row>
QList<std::pair<qint64, qint64>> localTimes(const QList<Row> &rows, std::optional<WorkModule> module = std::nullopt)
{
    QList<std::pair<qint64, qint64>> out;
    for (const Row &r : rows) {
        if constexpr (std::is_same_v<Row, ModuleItem>) {
            if (module && r.module != *module)
                continue;
        }
        out.append({r.id, timeutil::epochMicros(r.updatedAt)});
    }
    return out;
}

} // namespace

QCoro::Task<> SyncEngine::doPull()
{
    const RunGuard g = guard();
    auto fetching = api().pull();
    Json remote = co_await fetching;
    if (!g.ok())
        co_return;

    // Snapshots of what this pull writes wait until its last texts are set.
    _applyingPull = true;
    std::exception_ptr failure;
    try {
        auto applying = applyPulled(std::move(remote));
        co_await applying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (g.ok())
        finishApplying();
    if (failure)
        std::rethrow_exception(failure);
}

void SyncEngine::finishApplying()
{
    _applyingPull = false;
    const QStringList order = std::exchange(_deferredOrder, {});
    const QHash<QString, QString> texts = std::exchange(_deferred, {});
    for (const QString &key : order)
        checkDirty(key, texts.value(key));
}

QCoro::Task<> SyncEngine::applyPulled(Json remote)
{
    const RunGuard g = guard();
    AppDatabase *d = db();
    TaskDao &dao = d->taskDao();

    auto loading = meta().load();
    const SyncMeta marks = co_await loading;
    if (!g.ok())
        co_return;
    // A local change waiting to be pushed: marked in the meta row, or dirty in memory and its mark
    // not yet written.

    Tombstones tombstones;
    if (const std::optional<QString> log = remoteText(remote, QString::fromLatin1(synckeys::deletedLog))) {
        auto applying = applyDeletedLog(*log);
        tombstones = co_await applying;
        if (!g.ok())
            co_return;
    }

    int count = 0;
    const QString tasksKey = QString::fromLatin1(synckeys::tasks);
    if (const std::optional<QString> text = remoteText(remote, tasksKey); text && !isPending(marks, tasksKey)) {
        auto applying = applyTaskRecords(*text, tombstones.value(QStringLiteral("task")));
        const Applied applied = co_await applying;
        auto reading = d->taskDao().getAllTasks();
        const QList<Task> rows = co_await reading;
        if (!g.ok())
            co_return;
        count += applied.count;
        _lastText.insert(tasksKey, encodeTasks(rows));
        noteLocalAhead(tasksKey, *text, localTimes(rows));
    }

    for (const auto &[module, key] : moduleSyncKeys()) {
        const std::optional<QString> text = remoteText(remote, key);
        if (!text || isPending(marks, key))
            continue;
        auto applying = applyModuleRecords(*text, tombstones.value(QStringLiteral("module")));
        const Applied applied = co_await applying;
        auto reading = dao.getAllModuleItems();
        const QList<ModuleItem> rows = co_await reading;
        if (!g.ok())
            co_return;
        count += applied.count;
        _lastText.insert(key, moduleTextOf(rows, key));
        noteLocalAhead(key, *text, localTimes(rows, module));
    }

    const QString attachmentsKey = QString::fromLatin1(synckeys::attachments);
    if (const std::optional<QString> text = remoteText(remote, attachmentsKey);
        text && !isPending(marks, attachmentsKey)) {
        auto applying = applyAttachmentRecords(*text, tombstones.value(QStringLiteral("attachment")));
        const Applied applied = co_await applying;
        auto reading = dao.getAllAttachments();
        const QList<Attachment> rows = co_await reading;
        if (!g.ok())
            co_return;
        count += applied.count;
        _lastText.insert(attachmentsKey, encodeAttachments(rows));
        noteLocalAhead(attachmentsKey, *text, localTimes(rows));
    }

    const QString stagesKey = QString::fromLatin1(synckeys::taskStages);
    for (const QString &key : serverSyncKeys()) {
        if (key == tasksKey || key == attachmentsKey || key == QLatin1String(synckeys::deletedLog) || isModuleKey(key))
            continue;
        const std::optional<QString> text = remoteText(remote, key);
        // Not a text (absent, null, a number, an object): the local row stays as it is.
        if (!text || isPending(marks, key))
            continue;
        auto writing = dao.putSetting(synckeys::kvRowKey(key), *text);
        co_await writing;
        if (!g.ok())
            co_return;
        if (key == stagesKey) {
            // The engine's watch compares the row's trimmed value.
            _lastText.insert(key, text->trimmed());
            _pulledStages.add(*text);
        }
    }

    // Stages the server lacks altogether are pushed.
    if (remote.find(stagesKey.toStdString()) == remote.end()) {
        auto reading = dao.getSetting(synckeys::kvRowKey(stagesKey));
        const std::optional<QString> local = co_await reading;
        if (!g.ok())
            co_return;
        if (local && !local->trimmed().isEmpty()) {
            markDirty(stagesKey);
            auto marking = meta().markWrite(stagesKey);
            co_await marking;
            if (!g.ok())
                co_return;
            schedulePush();
        }
    }

    if (count > 0) {
        auto scanning = d->scanOverdue();
        co_await scanning;
    }
}

bool SyncEngine::isPending(const SyncMeta &marks, const QString &key) const
{
    // Marked in the meta row, or dirty in memory with its mark not yet written.
    return SyncMetaStore::isKeyPending(marks, key) || _dirtyVersion.contains(key);
}

void SyncEngine::noteLocalAhead(
    const QString &key, const QString &remoteText, const QList<std::pair<qint64, qint64>> &local)
{
    if (local.isEmpty())
        return;
    const std::optional<Json> parsed = jsonutil::parse(remoteText);
    if (!parsed || !parsed->is_array())
        return;
    // The server's ids, each with its change time when it has a readable one.
    QHash<qint64, std::optional<qint64>> server;
    for (const Json &e : *parsed) {
        if (!e.is_object())
            continue;
        try {
            if (const std::optional<qint64> id = recordId(e))
                server.insert(*id, remoteMicros(e));
        } catch (const SyncRecordError &) {
        }
    }
    for (const auto &[id, micros] : local) {
        const auto it = server.constFind(id);
        // Only this device has it, or holds the newer version. A server record without a readable
        // time never counts: the merge lets it win, so pushing against it would never end.
        const bool ahead = it == server.cend() || (it->has_value() && micros > **it);
        if (ahead) {
            markDirty(key);
            async::spawn(meta().markWrite(key), QStringLiteral("sync"));
            schedulePush();
            return;
        }
    }
}

QCoro::Task<SyncEngine::Tombstones> SyncEngine::applyDeletedLog(QString text)
{
    const QList<DeletedLogEntry> entries = decodeDeletedLog(text);
    if (entries.isEmpty())
        co_return Tombstones();
    const RunGuard g = guard();
    const SyncMetaStore store = meta();
    auto reading = store.deletedLogWatermark();
    const std::optional<qint64> wm = co_await reading;
    if (!g.ok())
        co_return Tombstones();
    qint64 newWm = wm.value_or(-1);
    for (const DeletedLogEntry &e : entries)
        newWm = std::max(newWm, e.at);

    Tombstones tombstones;
    bool failed = false;
    TaskDao &dao = db()->taskDao();
    for (const DeletedLogEntry &e : entries) {
        if (wm && e.at <= *wm)
            continue;
        const QString category = e.kind == QLatin1String("task") ? QStringLiteral("task")
            : e.kind == QLatin1String("attachment")              ? QStringLiteral("attachment")
                                                                 : QStringLiteral("module");
        tombstones[category].insert(e.id, e.at);
        try {
            auto applying = dao.applyDeletedTombstone(e.kind, e.id, RemoteTime::fromMillis(e.at));
            co_await applying;
        } catch (const std::exception &ex) {
            // The watermark stays behind, so the next pull tries this entry again.
            qDebug() << "[sync] deletion of" << e.kind << e.id << "failed:" << ex.what();
            failed = true;
        }
        if (!g.ok())
            co_return tombstones;
    }
    if (!failed && newWm > wm.value_or(-1)) {
        auto saving = store.saveDeletedLogWatermark(newWm);
        co_await saving;
    }
    co_return tombstones;
}

namespace {

// The records of one key from the server, one after another: each that no tombstone has killed and
// that decodes is upserted, the newer updatedAt winning. A record that fails stops the rest, which
// the next pull tries again.
template<class Companion>
QCoro::Task<SyncApplied> applyRecords(QString text, QHash<qint64, qint64> tombstones, QString notJson, const char *what,
    std::function<std::optional<Companion>(const Json &)> decode,
    std::function<QCoro::Task<bool>(Companion, qint64, RemoteTime)> upsert)
{
    SyncApplied applied;
    try {
        const std::optional<Json> parsed = jsonutil::parse(text);
        if (!parsed)
            throw SyncRecordError(notJson);
        if (!parsed->is_array())
            co_return applied;
        for (const Json &e : *parsed) {
            if (!e.is_object())
                continue;
            const std::optional<qint64> id = recordId(e);
            if (!id)
                continue;
            const std::optional<qint64> micros = remoteMicros(e);
            if (killed(tombstones, *id, micros))
                continue;
            const std::optional<Companion> row = decode(e);
            if (!row)
                continue;
            const RemoteTime at = micros ? RemoteTime::fromMicros(*micros) : kUnknownRemoteUpdatedAt;
            auto writing = upsert(*row, *id, at);
            const bool wrote = co_await writing;
            if (wrote) {
                ++applied.count;
                applied.written.insert(*id);
            }
        }
    } catch (const std::exception &e) {
        qDebug() << "[sync]" << what << "from the server applied only in part:" << e.what();
    }
    co_return applied;
}

} // namespace

QCoro::Task<SyncEngine::Applied> SyncEngine::applyTaskRecords(QString text, QHash<qint64, qint64> tombstones)
{
    TaskDao *dao = &db()->taskDao();
    return applyRecords<TasksCompanion>(
        std::move(text), std::move(tombstones), QStringLiteral("任务数据不是 JSON"), "tasks",
        [](const Json &e) { return decodeTaskCompanion(e); },
        [dao](
            TasksCompanion row, qint64 id, RemoteTime at) { return dao->upsertTaskFromSync(std::move(row), id, at); });
}

QCoro::Task<SyncEngine::Applied> SyncEngine::applyModuleRecords(QString text, QHash<qint64, qint64> tombstones)
{
    TaskDao *dao = &db()->taskDao();
    return applyRecords<ModuleItemsCompanion>(
        std::move(text), std::move(tombstones), QStringLiteral("模块数据不是 JSON"), "module records",
        [](const Json &e) { return decodeModuleItemCompanion(e); },
        [dao](ModuleItemsCompanion row, qint64 id, RemoteTime at) {
            return dao->upsertModuleItemFromSync(std::move(row), id, at);
        });
}

QCoro::Task<SyncEngine::Applied> SyncEngine::applyAttachmentRecords(QString text, QHash<qint64, qint64> tombstones)
{
    TaskDao *dao = &db()->taskDao();
    return applyRecords<AttachmentsCompanion>(
        std::move(text), std::move(tombstones), QStringLiteral("附件数据不是 JSON"), "attachments",
        [](const Json &e) { return decodeAttachmentCompanion(e); },
        [dao](AttachmentsCompanion row, qint64 id, RemoteTime at) {
            return dao->upsertAttachmentFromSync(std::move(row), id, at);
        });
}
