/*
 * Gives the roster holder declared in the header its one definition.
 */
#include "providers/duty_providers.h"

const state::NotifierProvider<DutyRosterNotifier> dutyRosterProvider = state::NotifierProvider<DutyRosterNotifier>();
