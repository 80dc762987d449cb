// The sign-in state a test needs, held fixed: the container builds this controller in place of the
// real one and never signs in or out by itself.
#pragma once

#include "providers/controllers/auth_controller.h"

namespace testsupport {

class FixedAuth : public AuthController
{
public:
    explicit FixedAuth(AuthState s)
        : _fixed(std::move(s))
    {
    }
    AuthState build() { return _fixed; }

private:
    AuthState _fixed;
};

} // namespace testsupport
