/*
 * Defines the single selection holder; its operations are in the header.
 */
#include "providers/task_selection_providers.h"

const state::NotifierProvider<DesktopTaskSelectionNotifier> desktopTaskSelectionProvider = state::NotifierProvider<DesktopTaskSelectionNotifier>();
