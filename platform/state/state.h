// Everything a holder definition needs: plain, stream and notifier holders, families and overrides.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/background_provider.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/stream_provider.h"
#include "platform/state/unimplemented_error.h"
