#include "providers/desktop_list_providers.h"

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

QList<TaskLineItem> filterDesktopTodoItems(const QList<TaskLineItem> &rows, const QString &rawSearch)
{
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty())
        return rows;
    QList<TaskLineItem> kept;
    for (const TaskLineItem &row : rows)
        if (desktopLineItemMatches(row, query))
            kept.append(row);
    return kept;
}

QList<TimelineGroupData> filterDesktopTimelineGroups(const QList<TimelineGroupData> &groups, const QString &rawSearch)
{
    const QString query = desktopSearchQuery(rawSearch);
    if (query.isEmpty())
        return groups;
    QList<TimelineGroupData> kept;
    for (const TimelineGroupData &group : groups) {
        QList<TaskLineItem> rows;
        for (const TaskLineItem &row : group.items)
            if (desktopLineItemMatches(row, query))
                rows.append(row);
        if (!rows.isEmpty())
            kept.append(TimelineGroupData(group.bucket, std::move(rows), group.title));
    }
    return kept;
}
