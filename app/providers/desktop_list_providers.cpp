#include "providers/desktop_list_providers.h"

const state::Provider<QStringList> desktopTodoSearchTextsProvider = state::Provider<QStringList>([](state::Ref &ref) {
    QStringList texts;
    for (const TaskLineItem &row : ref.watch(todoItemsProvider))
        texts.append(desktopRowSearchText(row));
    return texts;
});

const state::Provider<QList<QStringList>> desktopTimelineSearchTextsProvider = state::Provider<QList<QStringList>>([](state::Ref &ref) {
    QList<QStringList> texts;
    for (const TimelineGroupData &group : ref.watch(timelineGroupsProvider)) {
        QStringList groupTexts;
        for (const TaskLineItem &row : group.items)
            groupTexts.append(desktopRowSearchText(row));
        texts.append(groupTexts);
    }
    return texts;
});

const state::Provider<QList<TaskLineItem>> desktopTodoItemsProvider = state::Provider<QList<TaskLineItem>>([](state::Ref &ref) {
    return filterDesktopTodoItems(
        ref.watch(todoItemsProvider), ref.watch(desktopTodoSearchTextsProvider), ref.watch(desktopSearchProvider));
});

const state::Provider<QList<TimelineGroupData>> desktopTimelineGroupsProvider = state::Provider<QList<TimelineGroupData>>([](state::Ref &ref) {
    return filterDesktopTimelineGroups(ref.watch(timelineGroupsProvider), ref.watch(desktopTimelineSearchTextsProvider),
        ref.watch(desktopSearchProvider));
});


namespace {

// Between two texts of one row; nobody types it, so no query spans two texts.
constexpr QChar kApart(0x1F);

} // namespace

bool desktopLineItemMatches(const TaskLineItem &row, const QString &query)
{
    if (row.title.toLower().contains(query))
        return true;
    for (const SubPart &part : row.subParts)
        if (part.text.toLower().contains(query))
            return true;
    return row.checklistText && row.checklistText->toLower().contains(query);
}

QString desktopSearchQuery(const QString &raw)
{
    return raw.trimmed().toLower();
}

QString desktopRowSearchText(const TaskLineItem &row)
{
    QString text = row.title.toLower();
    for (const SubPart &part : row.subParts) {
        text += kApart;
        text += part.text.toLower();
    }
    if (row.checklistText) {
        text += kApart;
        text += row.checklistText->toLower();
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
