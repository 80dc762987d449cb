/*
 * Detects a test run from the process environment, caching nothing.
 */
#include "core/utils/run_env.h"

#include <QtGlobal>

namespace runenv {

bool runningInTestRunner()
{
    // A variable set to empty text still counts.
    return qEnvironmentVariableIsSet("TOLVANE_TEST_RUN");
}

} // namespace runenv
