// The host's plugin registration: file picker, file selector (open and save panels, directory
// picker), package information, share sheet, preferences store and URL launcher, in that order,
// each under its own name; then the image picker and the secure store the app also uses.
#pragma once

namespace plugins {
class PluginRegistry;
}

void RegisterGeneratedPlugins(plugins::PluginRegistry &registry);
