// The mouse selection of the desktop middle column: the selected task ids and the range anchor, for
// the application's life, not stored. Row clicks go through the shared row-tap rule.
#pragma once

#include "core/logic/tasks/task_selection.h"

#include "platform/state/state.h"

class DesktopTaskSelectionNotifier : public state::Notifier<TaskSelectionState>
{
public:
    TaskSelectionState build() { return {}; }

    // Applies the row-tap rule to the current selection; true when the click was a selection click
    // (the caller then does nothing else).
    bool rowTap(qint64 id, bool ctrlOrMeta, bool shift, const QList<qint64> &visibleOrder)
    {
        TaskRowTapResult r = taskRowTapForSelection(state.get(), id, ctrlOrMeta, shift, visibleOrder);
        state = std::move(r.state);
        return r.handled;
    }
    // Exactly these ids (repeats dropped), with no anchor.
    void selectAll(const QList<qint64> &ids) { state = TaskSelectionState {uniqueIds(ids), std::nullopt}; }
    // Nothing changes (and nobody is told) when the selection is already empty.
    void clear()
    {
        if (state.get() == TaskSelectionState {})
            return;
        state = TaskSelectionState {};
    }
};

extern const state::NotifierProvider<DesktopTaskSelectionNotifier> desktopTaskSelectionProvider;
