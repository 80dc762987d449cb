/*
 * Decides whether a published build is newer than the installed one and keeps the outcome in the
 * controller's state. Both checks read the local build first, then fetch the manifest, and compare
 * the two by build number. They differ in what they publish: the silent check touches the state
 * only when it finds a newer build, while the manual one reports its progress and every outcome,
 * with the notice already marked as seen.
 */
#include "providers/controllers/update_check.h"

#include "core/update/app_updater.h"
#include "core/update/version_label.h"
#include "platform/plugins/package_info.h"
#include "platform/plugins/plugin_registry.h"
#include "providers/host_providers.h"

#include <QDebug>

namespace {
// Presence is compared first, so both manifests are dereferenced only when both exist; two absent
// ones count as equal.
bool sameManifest(const std::optional<UpdateManifest> &a, const std::optional<UpdateManifest> &b)
{
    // Equal by version and build can still differ in a digest or an address: compare it all.
    return a.has_value() == b.has_value() && (!a || a->toJson() == b->toJson());
}
} // namespace

const char *updateCheckPhaseName(UpdateCheckPhase phase)
{
    switch (phase) {
    case UpdateCheckPhase::idle:
        return "idle";
    case UpdateCheckPhase::checking:
        return "checking";
    case UpdateCheckPhase::available:
        return "available";
    case UpdateCheckPhase::upToDate:
        return "upToDate";
    case UpdateCheckPhase::error:
        return "error";
    }
    return "idle";
}

UpdateCheckState UpdateCheckState::copyWith(std::optional<UpdateCheckPhase> phase_,
    std::optional<UpdateManifest> manifest_, std::optional<QString> error_, std::optional<bool> dismissed_) const
{
    UpdateCheckState next = *this;
    if (phase_)
        next.phase = *phase_;
    // The whole optional is moved in, which is sound because an empty one never gets here.
    if (manifest_)
        next.manifest = std::move(manifest_);
    if (error_)
        next.error = std::move(error_);
    if (dismissed_)
        next.dismissed = *dismissed_;
    return next;
}

bool UpdateCheckState::operator==(const UpdateCheckState &o) const
{
    return phase == o.phase && sameManifest(manifest, o.manifest) && error == o.error && dismissed == o.dismissed;
}

bool isNewerBuildAvailable(qint64 localBuild, const UpdateManifest &manifest)
{
    // Zero stands for an unknown build and never leads to an offer: local 41 against 42 is true,
    // 42 against 42 and 0 against 42 are false.
    return localBuild > 0 && manifest.build > 0 && localBuild < manifest.build;
}

QCoro::Task<qint64> UpdateCheckController::_currentBuild()
{
    try {
        const ui::EngineContext context = ref().read(engineContextProvider);
        auto *source = context.plugins ? context.plugins->find<plugins::PackageInfoSource>() : nullptr;
        if (!source)
            co_return 0;
        auto reading = source->packageInfo();
        const plugins::PackageInfo info = co_await reading;
        co_return reducedBuildNumber(buildNumberOf(info));
    } catch (const std::exception &e) {
        // A failed read becomes build 0 here, so the exception does not reach either check.
        qDebug() << "[selfupdate] package information unavailable:" << e.what();
        co_return 0;
    }
}

QCoro::Task<> UpdateCheckController::silentCheck(std::shared_ptr<AppUpdater> updater)
{
    // Set before anything is awaited, so an overlapping call returns at once.
    if (_silentCheckRan)
        co_return;
    // The flag stays set whatever follows, so a failed fetch is not tried again by a later call.
    _silentCheckRan = true;

    auto reading = _currentBuild();
    const qint64 local = co_await reading;
    // With the local build unknown nothing could be compared, so no manifest is fetched.
    if (local <= 0 || !updater)
        co_return;
    auto fetching = updater->fetchManifest();
    const std::optional<UpdateManifest> manifest = co_await fetching;
    qDebug().noquote() << QStringLiteral("[selfupdate] silentCheck: local=") + QString::number(local)
            + QStringLiteral(" remote=") + (manifest ? QString::number(manifest->build) : QStringLiteral("null"));
    if (manifest && isNewerBuildAvailable(local, *manifest)) {
        // Starting from a fresh state leaves dismissed false, which makes showsNotice() true;
        // copyWith would carry over an earlier dismissal.
        UpdateCheckState next;
        next.phase = UpdateCheckPhase::available;
        next.manifest = manifest;
        state = next;
    }
}

QCoro::Task<UpdateCheckPhase> UpdateCheckController::checkNow(std::shared_ptr<AppUpdater> updater)
{
    // Dismissed is set from the start, so a notice already showing goes away while the manual
    // check runs.
    state = state.get().copyWith(UpdateCheckPhase::checking, std::nullopt, std::nullopt, true);
    auto reading = _currentBuild();
    const qint64 local = co_await reading;
    std::optional<UpdateManifest> manifest;
    if (updater) {
        auto fetching = updater->fetchManifest();
        manifest = co_await fetching;
    }
    // A missing updater and a fetch without a result both end here; a manifest found earlier stays
    // in the state.
    if (!manifest) {
        state = state.get().copyWith(UpdateCheckPhase::error, std::nullopt, QStringLiteral("检查失败，请稍后重试"));
        co_return UpdateCheckPhase::error;
    }
    if (isNewerBuildAvailable(local, *manifest)) {
        state = state.get().copyWith(UpdateCheckPhase::available, manifest, std::nullopt, true);
        co_return UpdateCheckPhase::available;
    }
    state = state.get().copyWith(UpdateCheckPhase::upToDate, manifest, std::nullopt, true);
    co_return UpdateCheckPhase::upToDate;
}

void UpdateCheckController::dismissDot()
{
    // Phase and manifest survive a dismissal, and a repeated one assigns no state.
    if (state->dismissed)
        return;
    state = state.get().copyWith(std::nullopt, std::nullopt, std::nullopt, true);
}
