// Raised when a holder that the start-up (or a test) must override is read without its override.
// The message is the holder's own, so the error screen says which holder is missing.
#pragma once

#include "platform/async/app_error.h"

namespace state {

class UnimplementedError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace state
