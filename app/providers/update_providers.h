// The state holders of the self-update: the package information, the one updater, the update
// check and the pre-download. Each is created on first read and kept for the scope's life, so a
// download goes on while no screen shows it.
#pragma once

#include "core/update/app_updater.h"
#include "providers/controllers/predownload_controller.h"
#include "providers/controllers/update_check.h"
#include "platform/plugins/package_info.h"
#include "platform/state/state.h"
#include "providers/host_providers.h"

#include <memory>

// The package information as the platform reports it, read once.
async::Stream<plugins::PackageInfo> packageInfoOnce(ui::EngineContext context);
// The updater over the host's messenger and URL launcher.
std::shared_ptr<AppUpdater> makeAppUpdater(ui::EngineContext context);

extern const state::StreamProvider<plugins::PackageInfo> packageInfoProvider;

extern const state::Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider;

extern const state::NotifierProvider<UpdateCheckController> updateCheckProvider;

extern const state::NotifierProvider<PredownloadController> predownloadProvider;
