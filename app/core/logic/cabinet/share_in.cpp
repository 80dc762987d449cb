/*
 * Takes files offered by the host into a stored inbox and removes them again. The raw payload is
 * first parsed into incoming entries; absorb then checks, reads and copies each one and adds an
 * item for it to the list. The list is kept as one JSON text in the preferences store, read afresh
 * by each operation and written back whole. Bad entries and failing files are skipped one by one,
 * so the rest of a batch or list still gets through.
 */
#include "core/logic/cabinet/share_in.h"

#include "core/logic/attachments/external_file_filter.h"
#include "core/files/platform_fs_native.h"
#include "core/utils/text_util.h"

#include "platform/async/clock.h"

#include <QFileInfo>

namespace {

// Tests the type first because toString would also turn a number into text, and a numeric path or
// id must count as absent.
QString textOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

Json ShareInItem::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonutil::toStd(id);
    j["name"] = jsonutil::toStd(name);
    j["path"] = jsonutil::toStd(path);
    j["mime"] = jsonutil::toStd(mime);
    j["size"] = size;
    j["receivedAt"] = receivedAt;
    return j;
}

std::optional<ShareInItem> ShareInItem::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    ShareInItem item;
    item.id = jsonutil::stringOr(json, "id");
    item.name = jsonutil::stringOr(json, "name");
    item.path = jsonutil::stringOr(json, "path");
    if (item.id.isEmpty() || item.name.isEmpty() || item.path.isEmpty())
        return std::nullopt;
    item.mime = jsonutil::stringOr(json, "mime");
    // The type is tested before get, which would throw on a text value; a fraction such as 12.5
    // also reads as 0.
    const auto intOf = [&json](const char *key) -> qint64 {
        const auto it = json.find(key);
        return it != json.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    };
    item.size = intOf("size");
    item.receivedAt = intOf("receivedAt");
    return item;
}

QList<ShareInIncoming> parseShareInPayload(const QVariant &raw)
{
    QList<ShareInIncoming> out;
    if (raw.typeId() != QMetaType::QVariantList)
        return out;
    // Read once for the whole batch, so generated ids differ only by the count after the
    // underscore: the first two accepted entries, if both lack an id, end in "_0" and "_1".
    const qint64 micros = async::Clock::current().nowMs() * 1000;
    for (const QVariant &element : raw.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        const QString path = textOf(map.value(QStringLiteral("path")));
        if (path.isEmpty())
            continue;
        QString name = textutil::trimmed(textOf(map.value(QStringLiteral("name"))));
        // "/tmp/in/report.pdf" gives "report.pdf"; a path ending in "/" gives an empty segment,
        // and the entry is dropped below.
        if (name.isEmpty())
            name = textutil::trimmed(path.section(QLatin1Char('/'), -1));
        if (name.isEmpty())
            continue;
        QString id = textOf(map.value(QStringLiteral("id")));
        if (id.isEmpty())
            id = QStringLiteral("in%1_%2").arg(micros).arg(out.size());
        out.append(ShareInIncoming {id, path, name, textOf(map.value(QStringLiteral("mime")))});
    }
    return out;
}

QList<ShareInItem> decodeShareInItems(const QString &text)
{
    QList<ShareInItem> items;
    if (text.isEmpty())
        return items;
    const auto json = jsonutil::parse(text);
    if (!json || !json->is_array())
        return items;
    // A malformed element costs only itself, and the others keep their stored order.
    for (const Json &element : *json) {
        if (auto item = ShareInItem::fromJson(element))
            items.append(std::move(*item));
    }
    return items;
}

QString encodeShareInItems(const QList<ShareInItem> &items)
{
    Json array = Json::array();
    for (const ShareInItem &item : items)
        array.push_back(item.toJson());
    return jsonutil::dump(array);
}

// An empty function tests false and is replaced by the default, so absorb can call _storeBytes
// without checking it.
ShareInStore::ShareInStore(plugins::PreferencesStore *prefs, StoreBytes storeBytes)
    : _prefs(prefs)
    , _storeBytes(storeBytes ? std::move(storeBytes) : StoreBytes(defaultShareInStoreBytes))
{
}

QList<ShareInItem> ShareInStore::items() const
{
    if (!_prefs)
        return {};
    return decodeShareInItems(_prefs->getString(QString::fromLatin1(kShareInItemsKey)).value_or(QString()));
}

QCoro::Task<> ShareInStore::absorb(QList<ShareInIncoming> incoming)
{
    QList<ShareInItem> list = items();
    // Can be zero or negative when the stored list is already at or over the limit, hence the test
    // for less than 1 below. Refused files use up a batch position but no room: with 98 items
    // stored, two more can be added, however many of the ten are refused first.
    int room = kShareInInboxLimit - static_cast<int>(list.size());
    bool added = false;
    for (int i = 0; i < incoming.size(); ++i) {
        if (i >= kShareInBatchLimit || room < 1)
            continue;
        const ShareInIncoming file = incoming.at(i);
        // Inside the loop, so a read or copy that throws loses that file alone and the next one is
        // still tried.
        try {
            if (!externalFileAllowed(file.name))
                continue;
            // Measured before it is read: a file too large to take is never held in memory.
            const QFileInfo info(file.path);
            if (info.isFile() && info.size() > kExternalFileMaxBytes)
                continue;
            auto reading = readShareInBytes(file.path);
            const std::optional<QByteArray> bytes = co_await reading;
            // The size is checked again on the bytes actually read, since the file may have grown
            // after it was measured, and the first check passes over anything that is not a
            // regular file.
            if (!bytes || bytes->isEmpty() || bytes->size() > kExternalFileMaxBytes)
                continue;
            auto storing = _storeBytes(*bytes, file.name);
            const QString stored = co_await storing;
            const qint64 ms = async::Clock::current().nowMs();
            // The time and the current list length are joined to the host's id, so the same id
            // offered twice in a batch still gives two items: the length grows with each one
            // added, even within one millisecond.
            list.append(ShareInItem {file.id + QStringLiteral("_%1%2").arg(ms).arg(list.size()), file.name, stored,
                file.mime, bytes->size(), ms});
            --room;
            added = true;
        } catch (const std::exception &e) {
            qDebug() << "[share-in] a shared file was skipped:" << e.what();
        }
    }
    if (added) {
        auto persisting = _persist(list);
        co_await persisting;
    }
}

QCoro::Task<> ShareInStore::removeIds(QStringList ids)
{
    // Returns before the list is read, so an empty request causes no write.
    if (ids.isEmpty())
        co_return;
    QList<ShareInItem> kept;
    for (const ShareInItem &item : items()) {
        if (ids.contains(item.id))
            deleteShareInFile(item.path);
        else
            kept.append(item);
    }
    auto persisting = _persist(kept);
    co_await persisting;
}

// Replaces the whole stored text with the given list. A failed write is logged and not passed on,
// so absorb and removeIds finish normally either way.
QCoro::Task<> ShareInStore::_persist(QList<ShareInItem> items)
{
    if (!_prefs)
        co_return;
    try {
        auto writing = _prefs->setString(QString::fromLatin1(kShareInItemsKey), encodeShareInItems(items));
        // A write can fail in two ways, by returning false with the reason in lastError or by
        // throwing, and both end in the log.
        if (!co_await writing)
            qDebug() << "[share-in] the inbox was not stored:" << _prefs->lastError();
    } catch (const std::exception &e) {
        qDebug() << "[share-in] the inbox was not stored:" << e.what();
    }
}
