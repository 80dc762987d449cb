#include "providers/desktop_list_providers.h"

#include <QtAlgorithms>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A failed read of the rows is passed on, so the filtered list shows the error too.
template<typename T> T valueOrRethrow(const state::AsyncValue<T> &value)
{
    if (value.hasError())
        std::rethrow_exception(value.error());
    return value.valueOr({});
}

} // namespace

const state::BackgroundProvider<DesktopTodoSearchIndex> desktopTodoSearchIndexProvider
    = state::BackgroundProvider<DesktopTodoSearchIndex>([](state::Ref &ref) {
          return state::Job<DesktopTodoSearchIndex>([rows = valueOrRethrow(ref.watch(todoItemsProvider))](
                                                        const state::Cancellation &) { return desktopTodoSearchIndex(rows); });
      });

const state::BackgroundProvider<DesktopTimelineSearchIndex> desktopTimelineSearchIndexProvider
    = state::BackgroundProvider<DesktopTimelineSearchIndex>([](state::Ref &ref) {
          return state::Job<DesktopTimelineSearchIndex>(
              [groups = valueOrRethrow(ref.watch(timelineGroupsProvider))](
                  const state::Cancellation &) { return desktopTimelineSearchIndex(groups); });
      });

// Without a search the rows pass through as they come, and the index is kept made for the first
// key; with one, the rows and their texts come from the index, which is always of one version of
// the rows.
const state::BackgroundProvider<QList<TaskLineItem>> desktopTodoItemsProvider
    = state::BackgroundProvider<QList<TaskLineItem>>([](state::Ref &ref) {
          const QString search = ref.watch(desktopSearchProvider);
          if (desktopSearchQuery(search).isEmpty()) {
              (void)ref.watch(desktopTodoSearchIndexProvider);
              return state::Job<QList<TaskLineItem>>(
                  [rows = valueOrRethrow(ref.watch(todoItemsProvider))](const state::Cancellation &) { return rows; });
          }
          return state::Job<QList<TaskLineItem>>(
              [index = valueOrRethrow(ref.watch(desktopTodoSearchIndexProvider)), search](
                  const state::Cancellation &cancel) { return filterDesktopTodoItems(index, search, cancel); });
      });

const state::BackgroundProvider<QList<TimelineGroupData>> desktopTimelineGroupsProvider
    = state::BackgroundProvider<QList<TimelineGroupData>>([](state::Ref &ref) {
          const QString search = ref.watch(desktopSearchProvider);
          if (desktopSearchQuery(search).isEmpty()) {
              (void)ref.watch(desktopTimelineSearchIndexProvider);
              return state::Job<QList<TimelineGroupData>>(
                  [groups = valueOrRethrow(ref.watch(timelineGroupsProvider))](
                      const state::Cancellation &) { return groups; });
          }
          return state::Job<QList<TimelineGroupData>>(
              [index = valueOrRethrow(ref.watch(desktopTimelineSearchIndexProvider)), search](
                  const state::Cancellation &cancel) { return filterDesktopTimelineGroups(index, search, cancel); });
      });

namespace {

// Between two texts of one row; nobody types it, so no query spans two texts.
constexpr QChar kApart(0x1F);

} // namespace

bool desktopLineItemMatches(const TaskLineItem &row, const QString &query)
{
    if (row.title.toLower().contains(query))
        return true;
    bool found = false;
    row.subParts.forEachText([&](QStringView before, const QString &text, const SubPart &) {
        if (!found)
            found = (before.toString() + text).toLower().contains(query);
    });
    if (found)
        return true;
    return row.checklist && row.checklist.text().toLower().contains(query);
}

QString desktopSearchQuery(const QString &raw)
{
    return raw.trimmed().toLower();
}

QString desktopRowSearchText(const TaskLineItem &row)
{
    QString text = row.title.toLower();
    // The remark's separator has no letters to lower.
    row.subParts.forEachText([&](QStringView before, const QString &part, const SubPart &) {
        text += kApart;
        text += before;
        text += part.toLower();
    });
    if (row.checklist) {
        text += kApart;
        text += row.checklist.text().toLower();
    }
    return text;
}

QList<TaskLineItem> filterDesktopTodoItems(const QList<TaskLineItem> &rows, const QString &rawSearch)
{
    QStringList texts;
    if (!desktopSearchQuery(rawSearch).isEmpty())
        for (const TaskLineItem &row : rows)
            texts.append(desktopRowSearchText(row));
    return filterDesktopTodoItems(rows, texts, rawSearch);
}

QList<TimelineGroupData> filterDesktopTimelineGroups(const QList<TimelineGroupData> &groups, const QString &rawSearch)
{
    QList<QStringList> texts;
    if (!desktopSearchQuery(rawSearch).isEmpty())
        for (const TimelineGroupData &group : groups) {
            QStringList groupTexts;
            for (const TaskLineItem &row : group.items)
                groupTexts.append(desktopRowSearchText(row));
            texts.append(groupTexts);
        }
    return filterDesktopTimelineGroups(groups, texts, rawSearch);
}

QList<TaskLineItem> filterDesktopTodoItems(
    const QList<TaskLineItem> &rows, const QStringList &texts, const QString &rawSearch)
{
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty() || texts.size() != rows.size())
        return query.isEmpty() ? rows : filterDesktopTodoItems(rows, rawSearch);
    QList<TaskLineItem> kept;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (texts[i].contains(query))
            kept.append(rows[i]);
    return kept;
}

QList<TimelineGroupData> filterDesktopTimelineGroups(
    const QList<TimelineGroupData> &groups, const QList<QStringList> &texts, const QString &rawSearch)
{
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty())
        return groups;
    if (texts.size() != groups.size())
        return filterDesktopTimelineGroups(groups, rawSearch);
    QList<TimelineGroupData> kept;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const TimelineGroupData &group = groups[g];
        const QStringList &groupTexts = texts[g];
        if (groupTexts.size() != group.items.size())
            return filterDesktopTimelineGroups(groups, rawSearch);
        QList<TaskLineItem> rows;
        for (qsizetype i = 0; i < group.items.size(); ++i)
            if (groupTexts[i].contains(query))
                rows.append(group.items[i]);
        if (!rows.isEmpty())
            kept.append(TimelineGroupData(group.bucket, std::move(rows), group.title));
    }
    return kept;
}

namespace {

// A text that lower-cases by ASCII alone and is searched, case ignored, as its lower-cased form is:
// every character ASCII or one that neither lower-case nor case folding changes, no lone surrogate.
// Such characters compare equal, case ignored, exactly when their lower-cased forms are equal.
bool isPlain(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            continue;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(u, text[++i].unicode());
        else if (QChar::isSurrogate(u))
            return false;
        if (QChar::toLower(c) != c || QChar::toCaseFolded(c) != c)
            return false;
    }
    return true;
}

bool hasAsciiLetter(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            return true;
    }
    return false;
}

bool isPlainRow(const TaskLineItem &row)
{
    bool plain = isPlain(row.title);
    row.subParts.forEachText([&](QStringView before, const QString &text, const SubPart &) {
        plain = plain && isPlain(before) && isPlain(text);
    });
    return plain && (!row.checklist || isPlain(row.checklist.text()));
}

} // namespace

struct DesktopSearchTexts::Query
{
    QString text; // trimmed and lower-cased
    // plain: every character plain and none the separator of a row's texts; cased: one of them a
    // letter with case beyond ASCII, which no plain row's lower-cased text holds; other: anything else.
    enum class Kind { plain, cased, other } kind = Kind::other;
    bool letters = false; // it holds an ASCII letter, so that case is to be ignored
};

DesktopSearchTexts::Query DesktopSearchTexts::query(const QString &rawSearch)
{
    Query q;
    q.text = desktopSearchQuery(rawSearch);
    q.letters = hasAsciiLetter(q.text);
    bool loneSurrogate = false;
    for (qsizetype i = 0; i < q.text.size(); ++i) {
        const char16_t u = q.text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < q.text.size() && QChar::isLowSurrogate(q.text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(u))
            loneSurrogate = true;
    }
    if (loneSurrogate || q.text.contains(kApart))
        q.kind = Query::Kind::other;
    else if (isPlain(q.text))
        q.kind = Query::Kind::plain;
    else
        q.kind = Query::Kind::cased;
    return q;
}

DesktopSearchTexts::DesktopSearchTexts(const QList<TaskLineItem> &rows)
{
    _lowered.reserve(std::size_t(rows.size()));
    for (const TaskLineItem &row : rows) {
        if (isPlainRow(row)) {
            _lowered.push_back(-1);
        } else {
            _lowered.push_back(qint32(_texts.size()));
            _texts.append(desktopRowSearchText(row));
        }
    }
}

namespace {

// A plain text lower-cased is the text with its ASCII capitals made small.
inline char16_t asciiLower(char16_t u)
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// Whether the plain text lower-cased holds q (lower-cased) at i.
bool loweredAt(QStringView text, qsizetype i, QStringView q)
{
    for (qsizetype j = 0; j < q.size(); ++j) {
        if (asciiLower(text[i + j].unicode()) != q[j].unicode())
            return false;
    }
    return true;
}

// The first place at or after from where the text holds first (with fold set in it), or -1.
qsizetype nextCandidate(QStringView text, qsizetype from, char16_t first, char16_t fold)
{
    const char16_t *units = text.utf16();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(first));
    const __m128i bit = _mm_set1_epi16(short(fold));
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i eight = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i)), bit);
        const uint found = uint(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, wanted)));
        if (found)
            return i + qsizetype(qCountTrailingZeroBits(found) / 2);
    }
#endif
    for (; i < text.size(); ++i) {
        if (char16_t(units[i] | fold) == first)
            return i;
    }
    return -1;
}

// Whether the plain text lower-cased holds the plain query q. Without ASCII letters in the query,
// the text itself holds it exactly where its lower-cased form does. A row's texts are short, and a
// plain scan for the query's first character costs less on them than Qt's set-up for a search.
bool plainHolds(QStringView text, QStringView q, bool letters)
{
    constexpr qsizetype kShort = 512;
    if (text.size() > kShort)
        return text.contains(q, letters ? Qt::CaseInsensitive : Qt::CaseSensitive);
    const qsizetype last = text.size() - q.size();
    const char16_t first = q[0].unicode();
    // Of the characters only the capital and the small of an ASCII letter give it with this bit set.
    const char16_t fold = letters && first >= u'a' && first <= u'z' ? 0x20 : 0;
    for (qsizetype i = 0; i <= last; ++i) {
        i = nextCandidate(text, i, first, fold);
        if (i < 0 || i > last)
            return false;
        if (loweredAt(text, i, q))
            return true;
    }
    return false;
}

// The same for before followed by text, a query across the two included.
bool plainHolds(QStringView before, QStringView text, QStringView q, bool letters)
{
    if (plainHolds(text, q, letters))
        return true;
    if (before.isEmpty())
        return false;
    if (plainHolds(before, q, letters))
        return true;
    for (qsizetype k = 1; k < q.size() && k <= before.size(); ++k) {
        if (q.size() - k <= text.size() && loweredAt(before, before.size() - k, q.first(k))
            && loweredAt(text, 0, q.sliced(k)))
            return true;
    }
    return false;
}

} // namespace

bool DesktopSearchTexts::matches(qsizetype i, const TaskLineItem &row, const Query &query) const
{
    const qint32 at = _lowered[std::size_t(i)];
    if (at >= 0)
        return _texts[at].contains(query.text);
    switch (query.kind) {
    case Query::Kind::cased:
        return false;
    case Query::Kind::other:
        return desktopRowSearchText(row).contains(query.text);
    case Query::Kind::plain:
        break;
    }
    // Each text apart: the separator between them is in no plain query.
    if (plainHolds(row.title, query.text, query.letters))
        return true;
    bool found = false;
    row.subParts.forEachText([&](QStringView before, const QString &text, const SubPart &) {
        found = found || plainHolds(before, text, query.text, query.letters);
    });
    return found || (row.checklist && plainHolds(row.checklist.text(), query.text, query.letters));
}

DesktopTodoSearchIndex desktopTodoSearchIndex(const QList<TaskLineItem> &rows)
{
    return DesktopTodoSearchIndex {rows, DesktopSearchTexts(rows)};
}

DesktopTimelineSearchIndex desktopTimelineSearchIndex(const QList<TimelineGroupData> &groups)
{
    DesktopTimelineSearchIndex index {groups, {}};
    index.texts.reserve(groups.size());
    for (const TimelineGroupData &group : groups)
        index.texts.append(DesktopSearchTexts(group.items));
    return index;
}

namespace {

// How many rows a filter looks at between two looks at its cancellation.
constexpr qsizetype kCancelStride = 2048;

// The rows at these places. When that is every row, the list itself, shared: a query that keeps all
// rows (its first letters often do) then costs no copy, and the result compares with the one
// before it, made the same way, without looking at a row.
QList<TaskLineItem> rowsAt(const QList<TaskLineItem> &rows, const std::vector<qsizetype> &at)
{
    if (qsizetype(at.size()) == rows.size())
        return rows;
    QList<TaskLineItem> out;
    out.reserve(qsizetype(at.size()));
    for (const qsizetype i : at)
        out.append(rows[i]);
    return out;
}

} // namespace

QList<TaskLineItem> filterDesktopTodoItems(
    const DesktopTodoSearchIndex &index, const QString &rawSearch, const state::Cancellation &cancel)
{
    const DesktopSearchTexts::Query query = DesktopSearchTexts::query(rawSearch);
    if (query.text.isEmpty())
        return index.rows;
    std::vector<qsizetype> hits;
    for (qsizetype i = 0; i < index.rows.size(); ++i) {
        if (i % kCancelStride == 0 && cancel.isCancelled())
            return rowsAt(index.rows, hits);
        if (index.texts.matches(i, index.rows[i], query))
            hits.push_back(i);
    }
    return rowsAt(index.rows, hits);
}

QList<TimelineGroupData> filterDesktopTimelineGroups(
    const DesktopTimelineSearchIndex &index, const QString &rawSearch, const state::Cancellation &cancel)
{
    const DesktopSearchTexts::Query query = DesktopSearchTexts::query(rawSearch);
    if (query.text.isEmpty())
        return index.groups;
    QList<TimelineGroupData> kept;
    qsizetype looked = 0;
    for (qsizetype g = 0; g < index.groups.size(); ++g) {
        const TimelineGroupData &group = index.groups[g];
        const DesktopSearchTexts &texts = index.texts[g];
        std::vector<qsizetype> hits;
        for (qsizetype i = 0; i < group.items.size(); ++i, ++looked) {
            if (looked % kCancelStride == 0 && cancel.isCancelled())
                return kept;
            if (texts.matches(i, group.items[i], query))
                hits.push_back(i);
        }
        if (qsizetype(hits.size()) == group.items.size())
            kept.append(group); // every row: the group's own rows, shared
        else if (!hits.empty())
            kept.append(TimelineGroupData(group.bucket, rowsAt(group.items, hits), group.title));
    }
    return kept;
}
