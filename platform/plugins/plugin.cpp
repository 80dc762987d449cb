#include "platform/plugins/plugin.h"

namespace plugins {

// Out of line, so that the type information of every plugin lives in this library alone and a
// lookup from the app finds the host's instances.
Plugin::~Plugin() = default;

} // namespace plugins
