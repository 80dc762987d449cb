// The share-in inbox: files other applications hand to the system wait here until the user files
// them into a task or the cabinet, or deletes them (its state holder: providers/share_in_providers). Each accepted file
// is copied into the system's own "share_in" folder; the list lives in the preferences store under "share_in.items.v1"
// as a JSON array, oldest first. Executables are refused, at most 10 files are taken per batch, the inbox holds at most
// 100 items and no file above 20 MiB is taken. Nothing here reports to the user.
#pragma once

#include "core/utils/json_util.h"

#include "platform/plugins/preferences_store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One file the host offers.
struct ShareInIncoming
{
    QString id;
    QString path; // where the host put the file
    QString name; // display name with extension
    QString mime; // may be empty

    bool operator==(const ShareInIncoming &) const = default;
};

// One inbox entry.
struct ShareInItem
{
    QString id; // unique in the inbox
    QString name; // the name the file was offered under
    QString path; // the copy in the system's own folder
    QString mime;
    qint64 size = 0; // bytes
    qint64 receivedAt = 0; // epoch milliseconds of the copy

    bool operator==(const ShareInItem &) const = default;

    // {"id", "name", "path", "mime", "size", "receivedAt"}.
    Json toJson() const;
    // Nothing for an entry that is no object or lacks non-empty "id", "name" and "path" texts; "mime"
    // that is no text reads as "", "size" and "receivedAt" that are no integers as 0.
    static std::optional<ShareInItem> fromJson(const Json &json);
};

inline constexpr const char *kShareInItemsKey = "share_in.items.v1";
inline constexpr int kShareInBatchLimit = 10;
inline constexpr int kShareInInboxLimit = 100;

// The host's payload: a list of maps with "path" (required, non-empty text), "name" (else the last
// path segment), "id" (else "in", the microseconds, "_" and the number accepted before) and "mime".
QList<ShareInIncoming> parseShareInPayload(const QVariant &raw);

// The stored inbox text read tolerantly: anything unreadable is the empty list, entries without
// "id", "name" or "path" texts are dropped.
QList<ShareInItem> decodeShareInItems(const QString &text);
QString encodeShareInItems(const QList<ShareInItem> &items);

class ShareInStore
{
public:
    // Stores a shared file's bytes and gives the stored path; throws when the write fails.
    using StoreBytes = std::function<QCoro::Task<QString>(QByteArray, QString)>;

    // The preferences store is borrowed and must outlive the inbox. Without storeBytes the bytes go
    // to the "share_in" folder (defaultShareInStoreBytes).
    explicit ShareInStore(plugins::PreferencesStore *prefs, StoreBytes storeBytes = {});

    QList<ShareInItem> items() const;
    // Takes a batch in order: the first 10 only and while the inbox has room; refused names, empty,
    // missing and too large files, and files that fail to copy are skipped. Writes the inbox back
    // only when a file was added.
    QCoro::Task<> absorb(QList<ShareInIncoming> incoming);
    // Deletes the stored files of the items with these ids and writes back the rest (also when no id
    // matched); nothing at all for an empty list.
    QCoro::Task<> removeIds(QStringList ids);

private:
    QCoro::Task<> _persist(QList<ShareInItem> items);

    plugins::PreferencesStore *_prefs;
    StoreBytes _storeBytes;
};
