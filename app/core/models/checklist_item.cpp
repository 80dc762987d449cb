/*
 * Reads checklists from their JSON text, writes them back and edits them as plain lists. The
 * editing routines take a list and return a changed copy, leaving the input alone, so a change
 * lasts only once the caller writes the result with listToJson. Items with blank text are dropped
 * both when reading and when writing. ChecklistReader does the same reading as listFromJson but
 * keeps the parsed elements, so that a slightly changed text costs only its new elements.
 */
#include "core/models/checklist_item.h"

#include "core/models/model_json.h"
#include "core/utils/text_util.h"
#include "core/utils/time_util.h"

#include "platform/async/clock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QList<qint64> readAttIds(const Json *value)
{
    QList<qint64> out;
    if (!value || !value->is_array())
        return out;
    for (const Json &e : *value) {
        if (e.is_number_integer()) {
            // An unsigned value above the signed maximum would turn into a different id when
            // converted, so it is skipped.
            if (e.is_number_unsigned() && e.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
                continue;
            out.append(e.get<qint64>());
        } else if (e.is_number_float()) {
            // A fractional id loses its fraction: 12.7 reads as 12. NaN fails both comparisons
            // below and is dropped; the bounds also keep the cast within the range of qint64.
            const double d = std::trunc(e.get<double>());
            // an id beyond 64 bits cannot name an attachment
            if (d >= -9.2e18 && d <= 9.2e18)
                out.append(static_cast<qint64>(d));
        }
    }
    return out;
}

} // namespace

QString ChecklistItem::newId()
{
    // One generator for every call, made at the first; ids need only be unique, not unguessable.
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    const qint64 micros = timeutil::epochMicros(async::Clock::current().now());
    const quint32 random = generator.bounded(quint32(1) << 24);
    // The random part is below 2^24 and so fits five base-36 digits; the padding gives it a fixed
    // width, so the time and the random part cannot run into each other and form the same id from
    // different pairs.
    return QLatin1Char('c') + QString::number(micros, 36)
        + QString::number(random, 36).rightJustified(5, QLatin1Char('0'));
}

Json ChecklistItem::toJson() const
{
    Json o = Json::object();
    o["id"] = jsonutil::toStd(id);
    o["text"] = jsonutil::toStd(text);
    o["done"] = done;
    o["doneAt"] = jsonutil::toStd(timeutil::isoText(doneAt));
    // An empty id list and an empty stage leave their keys out altogether; fromJson reads a
    // missing key back as the same empty state.
    if (!attIds.isEmpty()) {
        Json ids = Json::array();
        for (qint64 a : attIds)
            ids.push_back(a);
        o["attIds"] = std::move(ids);
    }
    if (stage && !stage->isEmpty())
        o["stage"] = jsonutil::toStd(*stage);
    return o;
}

ChecklistItem ChecklistItem::fromJson(const Json &object)
{
    using modeljson::member;
    ChecklistItem item;
    item.id = modeljson::text(member(object, "id"));
    item.text = modeljson::text(member(object, "text"));
    const Json *done = member(object, "done");
    // Only a real JSON true counts as done; a number 1 or the text "true" reads as not done.
    item.done = done && done->is_boolean() && done->get<bool>();
    item.doneAt = modeljson::dateTime(member(object, "doneAt"));
    item.attIds = readAttIds(member(object, "attIds"));
    const QString stage = modeljson::text(member(object, "stage"));
    // a blank stage means no stage, but a real one is kept exactly as stored
    if (!textutil::isBlank(stage))
        item.stage = stage;
    return item;
}

QString ChecklistItem::listToJson(const QList<ChecklistItem> &items)
{
    Json arr = Json::array();
    for (const ChecklistItem &item : items) {
        if (!textutil::isBlank(item.text))
            arr.push_back(item.toJson());
    }
    return jsonutil::dump(arr);
}

QList<ChecklistItem> ChecklistItem::listFromJson(const std::optional<QString> &text)
{
    QList<ChecklistItem> out;
    if (!text || text->isEmpty())
        return out;
    const auto parsed = jsonutil::parse(*text);
    if (!parsed || !parsed->is_array())
        return out;
    try {
        for (const Json &e : *parsed) {
            if (!e.is_object())
                continue;
            ChecklistItem item = fromJson(e);
            if (!textutil::isBlank(item.text))
                out.append(std::move(item));
        }
    } catch (const std::exception &) {
        // One element that throws empties the whole result, so callers never get a list cut off in
        // the middle.
        return {};
    }
    return out;
}

// Returns a reference to the reader's own list, which the next call with another text replaces;
// copy it to keep it longer.
const QList<ChecklistItem> &ChecklistReader::read(const std::optional<QString> &text)
{
    // _read tells the first call apart, where the stored text is not yet the result of any
    // reading.
    if (_read && text == _text)
        return _items;
    _read = true;
    _text = text;
    QHash<QByteArray, std::optional<ChecklistItem>> elements;
    // Anything not plainly an array of values, or an element that does not parse, is left to the
    // whole text's reading, which says what it gives (the empty list for damage).
    auto whole = [&]() -> const QList<ChecklistItem> & {
        _elements.clear();
        _items = ChecklistItem::listFromJson(text);
        return _items;
    };
    if (!text || text->isEmpty()) {
        _elements.clear();
        _items.clear();
        return _items;
    }
    const QByteArray utf8 = text->toUtf8();
    const char *first = utf8.constData();
    // The depth counts the array itself, as the whole text's parse does: an element taken alone
    // is read within the same bounds it has inside the list.
    const auto ranges = jsonutil::arrayElementRanges(first, first + utf8.size(), jsonutil::kMaxParseDepth);
    if (!ranges)
        return whole();
    QList<ChecklistItem> items;
    items.reserve(qsizetype(ranges->size()));
    elements.reserve(qsizetype(ranges->size()));
    for (const auto &[begin, end] : *ranges) {
        // These bytes are a view into utf8, made without a copy, so they serve for the lookup but
        // must not be stored as a key.
        const QByteArray bytes = QByteArray::fromRawData(first + begin, qsizetype(end - begin));
        auto known = _elements.constFind(bytes);
        std::optional<ChecklistItem> item;
        // A known element may hold no item, because it was not an object or had blank text; that
        // result is kept too, so it is not parsed again.
        if (known != _elements.cend()) {
            item = known.value();
        } else {
            const std::optional<Json> value = jsonutil::parseRange(first + begin, first + end);
            if (!value)
                return whole();
            if (value->is_object()) {
                try {
                    ChecklistItem read = ChecklistItem::fromJson(*value);
                    if (!textutil::isBlank(read.text))
                        item = std::move(read);
                } catch (const std::exception &) {
                    return whole();
                }
            }
        }
        if (item)
            items.append(*item);
        // A known element keeps its key; a new one's bytes are copied, as the text they point
        // into goes with this call.
        elements.insert(known != _elements.cend() ? known.key() : QByteArray(bytes.constData(), bytes.size()),
            std::move(item));
    }
    // Replacing the old map only now keeps the iterator known valid throughout the loop, and drops
    // the elements that are no longer in the text.
    _elements = std::move(elements);
    _items = std::move(items);
    return _items;
}

QList<ChecklistItem> ChecklistItem::toggle(const QList<ChecklistItem> &items, const QString &id, const QDateTime &now)
{
    QList<ChecklistItem> out = items;
    for (ChecklistItem &item : out) {
        // Every item with this id is toggled, and an unknown id gives an unchanged copy. done and
        // doneAt change together, so an item set back to open keeps no old completion time.
        if (item.id != id)
            continue;
        if (item.done) {
            item.done = false;
            item.doneAt.reset();
        } else {
            item.done = true;
            item.doneAt = now;
        }
    }
    return out;
}

QList<ChecklistItem> ChecklistItem::rename(const QList<ChecklistItem> &items, const QString &id, const QString &newText)
{
    const QString t = textutil::trimmed(newText);
    // A blank name leaves the list as it was; stored as the text, it would make listToJson drop
    // the item.
    if (t.isEmpty())
        return items;
    QList<ChecklistItem> out = items;
    for (ChecklistItem &item : out) {
        if (item.id == id)
            item.text = t;
    }
    return out;
}

QList<ChecklistItem> ChecklistItem::reorder(
    const QList<ChecklistItem> &items, int oldIndex, int newIndex, const std::optional<QStringList> &visibleIds)
{
    // positions in the full list of the items that are shown
    QList<qsizetype> slotList;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!visibleIds || visibleIds->contains(items.at(i).id))
            slotList.append(i);
    }
    // An old position outside the shown items changes nothing, while a new one out of range is
    // moved to the nearest end.
    if (oldIndex < 0 || oldIndex >= slotList.size())
        return items;

    QList<qsizetype> order = slotList;
    const qsizetype moved = order.takeAt(oldIndex);
    // The new position counts after the item has been taken out. For A, B, C, D with B hidden the
    // slots are 0, 2, 3; moving 0 to 2 makes the order 2, 3, 0.
    order.insert(std::clamp<qsizetype>(newIndex, 0, order.size()), moved);

    QList<qsizetype> targets = slotList;
    std::sort(targets.begin(), targets.end());

    QList<ChecklistItem> out = items;
    // Shown items trade only the slots of shown items, so hidden ones keep their places: the
    // example ends as C, B, D, A. Reading from items rather than out keeps an earlier write from
    // spoiling a later one.
    for (qsizetype k = 0; k < order.size(); ++k)
        out[targets.at(k)] = items.at(order.at(k));
    return out;
}

QList<ChecklistItem> ChecklistItem::attachImage(
    const QList<ChecklistItem> &items, const QString &id, qint64 attachmentId)
{
    QList<ChecklistItem> out = items;
    for (ChecklistItem &item : out) {
        // An attachment already held is not added twice, so repeating the call changes nothing.
        if (item.id == id && !item.attIds.contains(attachmentId))
            item.attIds.append(attachmentId);
    }
    return out;
}

QList<ChecklistItem> ChecklistItem::detachImages(
    const QList<ChecklistItem> &items, const QString &id, const QList<qint64> &attachmentIds)
{
    if (attachmentIds.isEmpty())
        return items;
    QList<ChecklistItem> out = items;
    for (ChecklistItem &item : out) {
        if (item.id != id)
            continue;
        const bool holdsAny = std::any_of(
            item.attIds.cbegin(), item.attIds.cend(), [&](qint64 a) { return attachmentIds.contains(a); });
        if (holdsAny)
            item.attIds.removeIf([&](qint64 a) { return attachmentIds.contains(a); });
    }
    return out;
}

std::optional<std::pair<int, int>> ChecklistItem::summary(const QList<ChecklistItem> &items)
{
    // No items gives no summary, which keeps an absent checklist apart from one with nothing done,
    // such as (0, 3).
    if (items.isEmpty())
        return std::nullopt;
    const auto ticked = std::count_if(items.cbegin(), items.cend(), [](const ChecklistItem &i) { return i.done; });
    return std::make_pair(static_cast<int>(ticked), static_cast<int>(items.size()));
}
