/*
 * Works out the next selection from the present one and a single click, without changing what the
 * caller holds. taskRowTapForSelection picks the case, and the other routines build the ids. The
 * caller has to store the returned state, because its anchor is where the next Shift range starts.
 */
#include "core/logic/tasks/task_selection.h"

#include <QSet>

#include <algorithm>

TaskIdSet toggledId(TaskIdSet ids, qint64 id)
{
    const qsizetype at = ids.indexOf(id);
    if (at >= 0)
        ids.removeAt(at);
    else
        ids.append(id);
    return ids;
}

TaskIdSet uniqueIds(const QList<qint64> &ids)
{
    TaskIdSet out;
    QSet<qint64> seen;
    out.reserve(ids.size());
    for (qint64 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

TaskIdSet rangeIdsBetween(qint64 a, qint64 b, const QList<qint64> &order)
{
    const qsizetype ia = order.indexOf(a);
    const qsizetype ib = order.indexOf(b);
    if (ia < 0 || ib < 0)
        return {};
    // Starting at the smaller position makes the direction irrelevant: in 7, 3, 9, 5, going from 5
    // to 3 takes mid(1, 3), which is 3, 9, 5.
    return uniqueIds(order.mid(std::min(ia, ib), std::abs(ib - ia) + 1));
}

TaskRowTapResult taskRowTapForSelection(
    const TaskSelectionState &state, qint64 id, bool ctrlOrMeta, bool shift, const QList<qint64> &visibleOrder)
{
    // Control first, so Control and Shift together toggle.
    if (ctrlOrMeta)
        return {{toggledId(state.selectedIds, id), id}, true};
    if (shift) {
        const qint64 start = state.anchorId.value_or(id);
        TaskIdSet range = rangeIdsBetween(start, id, visibleOrder);
        // The range replaces the selection and the anchor stays, so another Shift click measures
        // from the same row.
        if (!range.isEmpty())
            return {{std::move(range), start}, true};
        // Reached when the anchor or the clicked row is not shown: the row joins the selection and
        // becomes the new anchor.
        TaskIdSet grown = state.selectedIds;
        if (!grown.contains(id))
            grown.append(id);
        return {{std::move(grown), id}, true};
    }
    if (state.active())
        return {{toggledId(state.selectedIds, id), id}, true};
    return {state, false};
}
