#include "core/logic/tasks/checklist_digest.h"

#include "core/logic/tasks/timeline_records.h"

#include "core/models/checklist_item.h"
#include "core/utils/json_sax.h"
#include "core/utils/json_util.h"
#include "core/utils/text_util.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <string>
#include <utility>

namespace {

// Collects text and done of the objects directly inside a top-level array. A text held in a form
// whose JSON spelling this reader does not rebuild (a real number, an array, an object) stops it, and
// the full reader takes over.
class DigestReader
{
public:
    using Json = ::Json;
    QList<ChecklistDigestItem> items;
    bool needsFullReader = false;

    bool null() { return scalar(QString()); }
    bool boolean(bool value) { return scalar(value ? QStringLiteral("true") : QStringLiteral("false"), value); }
    bool number_integer(Json::number_integer_t value) { return scalar(QString::number(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(QString::number(value)); }
    bool number_float(Json::number_float_t, const Json::string_t &)
    {
        if (inItem() && _key == Key::text)
            return giveUp();
        return scalar(QString());
    }
    bool string(Json::string_t &value) { return scalar(QString::fromUtf8(value.data(), qsizetype(value.size()))); }
    bool binary(Json::binary_t &) { return scalar(QString()); }

    bool start_object(std::size_t)
    {
        if (_depth == 0)
            _rootIsArray = false;
        if (!nestedValue())
            return giveUp();
        ++_depth;
        if (_depth == 2 && _rootIsArray) {
            _itemOpen = true;
            _text = QString();
            _done = false;
            _key = Key::other;
        }
        return true;
    }
    bool key(Json::string_t &name)
    {
        if (inItem())
            _key = name == "text" ? Key::text : name == "done" ? Key::done : Key::other;
        return true;
    }
    bool end_object()
    {
        if (inItem()) {
            if (!textutil::isBlank(_text))
                items.append(ChecklistDigestItem {_text, _done});
            _itemOpen = false;
        }
        --_depth;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (!nestedValue())
            return giveUp();
        if (_depth == 0)
            _rootIsArray = true;
        ++_depth;
        return true;
    }
    bool end_array()
    {
        --_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        _failed = true;
        return false;
    }

    bool failed() const { return _failed || !_rootIsArray; }

private:
    enum class Key { other, text, done };

    // The value belongs to one of the item's own keys.
    bool inItem() const { return _itemOpen && _depth == 2; }

    // An array or object starts: as the value of an item's key, it is no text and no done flag.
    // False when it is the text, whose compact JSON spelling only the full reader rebuilds.
    bool nestedValue()
    {
        if (!inItem())
            return true;
        if (_key == Key::text)
            return false;
        if (_key == Key::done)
            _done = false;
        _key = Key::other;
        return true;
    }

    bool scalar(const QString &text, std::optional<bool> flag = std::nullopt)
    {
        if (inItem()) {
            if (_key == Key::text)
                _text = text;
            else if (_key == Key::done)
                _done = flag.value_or(false);
        }
        return true;
    }
    bool giveUp()
    {
        needsFullReader = true;
        return false;
    }

    int _depth = 0;
    bool _rootIsArray = false;
    bool _itemOpen = false;
    bool _failed = false;
    Key _key = Key::other;
    QString _text;
    bool _done = false;
};

} // namespace

QList<ChecklistDigestItem> checklistDigest(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const QByteArray utf8 = text->toUtf8();
    DigestReader reader;
    const jsonutil::SaxBound bound = jsonutil::saxParse(utf8.constData(), utf8.constData() + utf8.size(), reader);
    // Beyond the depth bound the detail's reader refuses the text too: no items, in both.
    if (bound == jsonutil::SaxBound::tooDeep)
        return {};
    if (reader.needsFullReader || bound == jsonutil::SaxBound::manyKeys) {
        QList<ChecklistDigestItem> out;
        for (const ChecklistItem &item : ChecklistItem::listFromJson(text))
            out.append(ChecklistDigestItem {item.text, item.done});
        return out;
    }
    if (reader.failed())
        return {};
    return reader.items;
}

RowChecklist rowChecklist(const QList<ChecklistDigestItem> &items)
{
    qsizetype done = 0;
    QStringList texts;
    texts.reserve(items.size());
    for (const ChecklistDigestItem &item : items) {
        done += item.done ? 1 : 0;
        texts.append(item.text);
    }
    if (items.isEmpty())
        return RowChecklist();
    return RowChecklist(
        QStringLiteral("子任务 ") + QString::number(done) + QLatin1Char('/') + QString::number(items.size()),
        texts.join(QLatin1Char(' ')), done == items.size());
}

namespace {

// Where a text's characters lie and how many there are.
using Place = std::pair<const QChar *, qsizetype>;

struct CachedChecklist
{
    QList<ChecklistDigestItem> items;
    RowChecklist row;
    Place place {nullptr, 0}; // where the copy last found by its place lies
};

// A text held by its own shared block: copies of it share that block, and a change to any of them
// makes a copy of its own first, so while a copy is kept the place is that text's alone.
bool isShared(const QString &text)
{
    return const_cast<QString &>(text).data_ptr().d_ptr() != nullptr;
}

// What pick takes of the remembered checklist of text, read once. Far more distinct texts than a
// device holds tasks means the cache has outlived its rows.
//
// The store hands out the same copy of an unchanged row's text on every read, so a text is found
// again first by its place, without reading its characters: a long list's checklists lie far apart
// in memory, and hashing and comparing each of them cost more than the rest of its row. The place
// is only taken as the text's while a copy of the text is kept beside it.
template<class Pick> auto fromCache(const QString &text, Pick pick)
{
    constexpr qsizetype kLimit = 250000;
    struct Seen
    {
        QString kept;
        CachedChecklist checklist; // shares its lists and texts with the one remembered by text
    };
    static QMutex mutex;
    static QHash<QString, CachedChecklist> cache;
    static QHash<Place, Seen> byPlace;
    QMutexLocker lock(&mutex);
    const bool shared = isShared(text);
    const Place place {text.constData(), text.size()};
    if (shared) {
        auto seen = byPlace.constFind(place);
        if (seen != byPlace.constEnd())
            return pick(seen->checklist);
    }
    auto it = cache.find(text);
    if (it == cache.end()) {
        if (cache.size() >= kLimit) {
            cache.clear();
            byPlace.clear();
        }
        CachedChecklist made {checklistDigest(text), RowChecklist()};
        made.row = rowChecklist(made.items);
        // A view of characters held elsewhere is kept as a copy: they may change or go.
        it = cache.insert(shared ? text : QString(text.constData(), text.size()), std::move(made));
    }
    if (shared) {
        if (byPlace.size() >= kLimit)
            byPlace.clear();
        // One copy kept per text: a read of every row anew (after a pull) hands out new copies of
        // the same texts, and keeping the old ones too would hold a second store's worth of them.
        // An older place let go of that has come to hold another text only costs that text a miss.
        if (it->place.first && it->place != place)
            byPlace.remove(it->place);
        it->place = place;
        byPlace.insert(place, Seen {text, *it});
    }
    return pick(*it);
}

} // namespace

QList<ChecklistDigestItem> cachedChecklistDigest(const QString &text)
{
    return fromCache(text, [](const CachedChecklist &c) { return c.items; });
}

RowChecklist cachedRowChecklist(const QString &text)
{
    return fromCache(text, [](const CachedChecklist &c) { return c.row; });
}
