// The self-update test hook: with B19_SELFUPDATE_AUTOTEST=1 in the environment, an automated run
// installs a downloaded update without a person confirming it. Every 2 s it looks whether a newer
// version is known and its verified package is ready, and then hands that package to the host.
// It never checks or downloads by itself.
#pragma once

namespace state {
class ProviderContainer;
}

// Safe to call on every build of the root: it starts at most once per process, and only when the
// variable is exactly "1". The container must outlive the hook's timer.
void maybeStartSelfupdateAutotest(state::ProviderContainer &container);

// TEST ONLY: stops the timer and forgets that the hook has started.
void resetSelfupdateAutotestForTesting();
