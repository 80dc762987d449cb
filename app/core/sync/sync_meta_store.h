// What the synchronisation remembers across runs, per account: for each sync key the time of its
// last local write ("t") and of its last successful push ("p"), and up to which deletion time the
// deletion log has been applied (the watermark). A key written after its last push is pending: a
// pull leaves it alone and the next start pushes it.
//
// A store is a light value (database and namespace) made afresh at each use. Each mark reads,
// changes and writes its row in one job on the database's worker, so marks requested without
// waiting for each other run one after the other and none is lost.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppDatabase;

struct SyncMetaEntry
{
    std::optional<QString> t; // last local write
    std::optional<QString> p; // last successful push

    bool operator==(const SyncMetaEntry &) const = default;
};

// The loaded marks, keys in the order the row holds them.
struct SyncMeta
{
    QStringList keys;
    QHash<QString, SyncMetaEntry> entries;

    bool operator==(const SyncMeta &) const = default;
    bool isEmpty() const { return keys.isEmpty(); }
};

class SyncMetaStore
{
public:
    SyncMetaStore(AppDatabase *db, QString ns);

    const QString &ns() const { return _ns; }
    QString settingKey() const; // "sync_meta_" + namespace
    QString watermarkSettingKey() const; // "sync_deleted_log_wm_" + namespace

    QCoro::Task<SyncMeta> load() const;
    QCoro::Task<> markWrite(QString key) const;
    QCoro::Task<> markPushed(QSet<QString> keys) const;
    QCoro::Task<QStringList> pendingKeys() const;
    static bool isKeyPending(const SyncMeta &meta, const QString &key);

    QCoro::Task<std::optional<qint64>> deletedLogWatermark() const;
    QCoro::Task<> saveDeletedLogWatermark(qint64 watermark) const;

    // The row text read back; a damaged text reads as no marks at all.
    static SyncMeta decode(const std::optional<QString> &text);
    static QString encode(const SyncMeta &meta);
    // The local time now as a mark, microseconds included; strictly later than every mark made
    // before it in this process, so a write right after a push never ties with it.
    static QString nowStamp();

private:
    AppDatabase *_db;
    QString _ns;
};
