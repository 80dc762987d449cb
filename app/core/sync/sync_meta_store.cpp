/*
 * Keeps per-namespace sync marks as one JSON settings row, plus a deletion watermark in a second
 * row. A mark is made by stamping the time, then reading, decoding, changing, encoding and writing
 * the row inside one database transaction. The pending checks decode the same row and compare its
 * two stamps, so whether a key still has to be pushed is worked out on each query and not stored.
 * Everything shared lives in the database, apart from the last stamp given out, which is static to
 * the process.
 */
#include "core/sync/sync_meta_store.h"

#include "core/db/app_database.h"
#include "core/sync/sync_codecs.h"
#include "core/sync/sync_settings_rows.h"
#include "core/utils/json_util.h"

#include "platform/async/clock.h"

#include <QRegularExpression>

#include <atomic>

namespace {

bool pending(const SyncMetaEntry &e)
{
    // A key without a write time is not pending, whatever its push time. Stamps are compared as
    // text, so their text order has to match their time order; equal stamps count as pushed.
    if (!e.t || e.t->isEmpty())
        return false;
    return !e.p || *e.p < *e.t;
}

} // namespace

SyncMetaStore::SyncMetaStore(AppDatabase *db, QString ns)
    : _db(db)
    , _ns(std::move(ns))
{
}

QString SyncMetaStore::settingKey() const
{
    return QStringLiteral("sync_meta_") + _ns;
}

QString SyncMetaStore::watermarkSettingKey() const
{
    return QStringLiteral("sync_deleted_log_wm_") + _ns;
}

QString SyncMetaStore::nowStamp()
{
    static std::atomic<qint64> last {0};
    qint64 now = async::Clock::current().nowMs() * 1000;
    qint64 prev = last.load();
    for (;;) {
        // Advances by at least one microsecond even when the clock stands still or goes back:
        // three calls at millisecond 7 give 7000, 7001 and 7002. If another thread gets in first,
        // the failed exchange reloads prev and the step is worked out again.
        const qint64 next = std::max(now, prev + 1);
        if (last.compare_exchange_weak(prev, next)) {
            now = next;
            break;
        }
    }
    return synccodec::dateTextMicros(now);
}

SyncMeta SyncMetaStore::decode(const std::optional<QString> &text)
{
    SyncMeta meta;
    if (!text || text->isEmpty())
        return meta;
    const std::optional<Json> parsed = jsonutil::parse(*text);
    if (!parsed || !parsed->is_object())
        return meta;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // One malformed entry discards the marks already read too, so the result is never a
        // partial set.
        if (!it->is_object())
            return {};
        SyncMetaEntry e;
        for (auto f = it->begin(); f != it->end(); ++f) {
            if (!f->is_string())
                return {};
            if (f.key() == "t")
                e.t = jsonutil::toQ(f->get<std::string>());
            else if (f.key() == "p")
                e.p = jsonutil::toQ(f->get<std::string>());
        }
        const QString key = jsonutil::toQ(it.key());
        // Should a key come twice, it keeps its first position and takes the later value; keys
        // must list each entry once.
        if (!meta.entries.contains(key))
            meta.keys.append(key);
        meta.entries.insert(key, e);
    }
    return meta;
}

QString SyncMetaStore::encode(const SyncMeta &meta)
{
    Json out = Json::object();
    for (const QString &key : meta.keys) {
        const SyncMetaEntry e = meta.entries.value(key);
        Json o = Json::object();
        // An absent stamp is left out and not written as null, since decode refuses a field that
        // is not a string and would then drop every mark.
        if (e.t)
            o["t"] = e.t->toStdString();
        if (e.p)
            o["p"] = e.p->toStdString();
        out[key.toStdString()] = std::move(o);
    }
    return jsonutil::dump(out);
}

QCoro::Task<SyncMeta> SyncMetaStore::load() const
{
    auto reading = syncrows::readRow(_db, settingKey());
    const std::optional<QString> text = co_await reading;
    co_return decode(text);
}

QCoro::Task<> SyncMetaStore::markWrite(QString key) const
{
    const QString row = settingKey();
    const QString now = nowStamp();
    // The job captures copies and not the store. It leaves p alone, so a key pushed earlier
    // becomes pending again through its newer t.
    auto job = _db->transaction([row, key, now](sql::Connection &c) {
        SyncMeta meta = decode(syncrows::read(c, row));
        if (!meta.entries.contains(key))
            meta.keys.append(key);
        meta.entries[key].t = now;
        syncrows::write(c, row, encode(meta));
    });
    co_await job;
}

QCoro::Task<> SyncMetaStore::markPushed(QSet<QString> keys) const
{
    const QString row = settingKey();
    const QString now = nowStamp();
    auto job = _db->transaction([row, keys, now](sql::Connection &c) {
        SyncMeta meta = decode(syncrows::read(c, row));
        // In a fixed order, so the row's text does not depend on how the set hashes.
        QStringList ordered(keys.begin(), keys.end());
        ordered.sort();
        for (const QString &key : ordered) {
            if (!meta.entries.contains(key))
                meta.keys.append(key);
            SyncMetaEntry &e = meta.entries[key];
            e.p = now;
            // A key pushed without a recorded write gets t equal to p, which reads as not pending.
            if (!e.t)
                e.t = now;
        }
        syncrows::write(c, row, encode(meta));
    });
    co_await job;
}

QCoro::Task<QStringList> SyncMetaStore::pendingKeys() const
{
    auto loading = load();
    const SyncMeta meta = co_await loading;
    QStringList out;
    for (const QString &key : meta.keys) {
        if (pending(meta.entries.value(key)))
            out.append(key);
    }
    co_return out;
}

bool SyncMetaStore::isKeyPending(const SyncMeta &meta, const QString &key)
{
    const auto it = meta.entries.constFind(key);
    return it != meta.entries.cend() && pending(*it);
}

QCoro::Task<std::optional<qint64>> SyncMetaStore::deletedLogWatermark() const
{
    auto reading = syncrows::readRow(_db, watermarkSettingKey());
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::nullopt;
    // The pattern refuses text such as " 12", whose leading space toLongLong would skip. Digits
    // too many for qint64 pass here and are caught by ok, giving none and not 0.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    if (!re.match(*text).hasMatch())
        co_return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    co_return ok ? std::optional<qint64>(value) : std::nullopt;
}

QCoro::Task<> SyncMetaStore::saveDeletedLogWatermark(qint64 watermark) const
{
    auto writing = syncrows::writeRow(_db, watermarkSettingKey(), QString::number(watermark));
    co_await writing;
}
