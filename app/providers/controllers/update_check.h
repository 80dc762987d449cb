// The update check: whether a newer build is published and whether the user has seen the notice.
// The silent check runs once per start; the manual check runs from the update section.
#pragma once

#include "core/update/update_manifest.h"
#include "platform/state/notifier_provider.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppUpdater;

enum class UpdateCheckPhase { idle, checking, available, upToDate, error };

const char *updateCheckPhaseName(UpdateCheckPhase phase);

struct UpdateCheckState
{
    UpdateCheckPhase phase = UpdateCheckPhase::idle;
    std::optional<UpdateManifest> manifest;
    std::optional<QString> error;
    bool dismissed = false;

    // An omitted value keeps the old one, so a field can be replaced but never cleared.
    UpdateCheckState copyWith(std::optional<UpdateCheckPhase> phase = std::nullopt,
        std::optional<UpdateManifest> manifest = std::nullopt, std::optional<QString> error = std::nullopt,
        std::optional<bool> dismissed = std::nullopt) const;

    // Whether the highlighted row, chip or pill is due.
    bool showsNotice() const { return phase == UpdateCheckPhase::available && !dismissed; }

    bool operator==(const UpdateCheckState &) const;
};

// A newer build exists when both builds are known (above 0) and the local one is smaller.
bool isNewerBuildAvailable(qint64 localBuild, const UpdateManifest &manifest);

class UpdateCheckController : public state::Notifier<UpdateCheckState>
{
public:
    UpdateCheckState build() { return {}; }

    // At most once per process; a failure is never reported.
    QCoro::Task<> silentCheck(std::shared_ptr<AppUpdater> updater);
    // Returns available, upToDate or error.
    QCoro::Task<UpdateCheckPhase> checkNow(std::shared_ptr<AppUpdater> updater);
    // Marks the notice as seen.
    void dismissDot();

    // The local build from the package information, reduced below 1000; 0 when unreadable.
    QCoro::Task<qint64> _currentBuild();

private:
    bool _silentCheckRan = false;
};
