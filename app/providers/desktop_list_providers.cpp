#include "providers/desktop_list_providers.h"

#include <vector>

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

DesktopTodoSearchIndex desktopTodoSearchIndex(const QList<TaskLineItem> &rows)
{
    DesktopTodoSearchIndex index {rows, {}};
    index.texts.reserve(rows.size());
    for (const TaskLineItem &row : rows)
        index.texts.append(desktopRowSearchText(row));
    return index;
}

DesktopTimelineSearchIndex desktopTimelineSearchIndex(const QList<TimelineGroupData> &groups)
{
    DesktopTimelineSearchIndex index {groups, {}};
    index.texts.reserve(groups.size());
    for (const TimelineGroupData &group : groups) {
        QStringList texts;
        texts.reserve(group.items.size());
        for (const TaskLineItem &row : group.items)
            texts.append(desktopRowSearchText(row));
        index.texts.append(std::move(texts));
    }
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
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty())
        return index.rows;
    std::vector<qsizetype> hits;
    for (qsizetype i = 0; i < index.rows.size(); ++i) {
        if (i % kCancelStride == 0 && cancel.isCancelled())
            return rowsAt(index.rows, hits);
        if (index.texts[i].contains(query))
            hits.push_back(i);
    }
    return rowsAt(index.rows, hits);
}

QList<TimelineGroupData> filterDesktopTimelineGroups(
    const DesktopTimelineSearchIndex &index, const QString &rawSearch, const state::Cancellation &cancel)
{
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty())
        return index.groups;
    QList<TimelineGroupData> kept;
    qsizetype looked = 0;
    for (qsizetype g = 0; g < index.groups.size(); ++g) {
        const TimelineGroupData &group = index.groups[g];
        const QStringList &texts = index.texts[g];
        std::vector<qsizetype> hits;
        for (qsizetype i = 0; i < group.items.size(); ++i, ++looked) {
            if (looked % kCancelStride == 0 && cancel.isCancelled())
                return kept;
            if (texts[i].contains(query))
                hits.push_back(i);
        }
        if (qsizetype(hits.size()) == group.items.size())
            kept.append(group); // every row: the group's own rows, shared
        else if (!hits.empty())
            kept.append(TimelineGroupData(group.bucket, rowsAt(group.items, hits), group.title));
    }
    return kept;
}
