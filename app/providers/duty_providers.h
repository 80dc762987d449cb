// The duty roster of this device: one store for the life of the program, read from the preferences
// once and written back after every change. Watchers get the roster value; operations go through
// the store, reached from the holder's notifier.
#pragma once

#include "core/logic/duty/duty_roster_store.h"
#include "providers/core_providers.h"

#include "platform/async/clock.h"
#include "platform/state/state.h"

#include <memory>

class DutyRosterNotifier : public state::Notifier<DutyRosterData>
{
public:
    DutyRosterData build()
    {
        _store = std::make_unique<DutyRosterStore>(ref().read(prefsProvider), [] { return async::Clock::current().now(); });
        _changes = _store->changes().listen([this](const DutyRosterData &data) { state = data; });
        return _store->state();
    }

    DutyRosterStore &store() { return *_store; }

private:
    std::unique_ptr<DutyRosterStore> _store;
    async::Subscription _changes;
};

extern const state::NotifierProvider<DutyRosterNotifier> dutyRosterProvider;
