/*
 * Forwards a stored exception to errorMessage() for its display text.
 */
#include "platform/state/async_value.h"

#include "platform/async/app_error.h"

namespace state {

QString describeError(std::exception_ptr error)
{
    return errorMessage(error);
}

} // namespace state
