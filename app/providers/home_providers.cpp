/*
 * Gives the current tab's holder its one definition for all screens.
 */
#include "providers/home_providers.h"

const state::NotifierProvider<TabIndexNotifier> tabIndexProvider = state::NotifierProvider<TabIndexNotifier>();
