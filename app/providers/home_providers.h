// The state of the phone home screen that outlives any one home shell: the current tab.
#pragma once

#include "platform/state/state.h"

// The phone layout's tab, 0 to 4; it starts at 0 and lives for the whole run. Other screens switch
// the tab by setting it.
class TabIndexNotifier : public state::Notifier<int>
{
public:
    static constexpr int kTabCount = 5;

    int build() { return 0; }
    // Values outside 0 … 4 are held to that range.
    void set(int index);
};

extern const state::NotifierProvider<TabIndexNotifier> tabIndexProvider;

inline void TabIndexNotifier::set(int index)
{
    state = std::clamp(index, 0, kTabCount - 1);
}
