// What the process environment says about the run itself.
#pragma once

namespace runenv {

// True when the test runner started this process (the variable TOLVANE_TEST_RUN is present,
// whatever its value). The endless decorative motions stay still then, and the weekly reminder
// keeps quiet. Read on every call: the test main sets it after static initialisation.
bool runningInTestRunner();

} // namespace runenv
