// Drives the pre-download of an update package and publishes its state. At most one download runs;
// it goes on while no screen shows it, and only cancel() stops it.
#pragma once

#include "core/update/cancel_token.h"
#include "core/update/predownload_state.h"
#include "core/update/update_package.h"
#include "platform/state/notifier_provider.h"

#include <qcoro/qcorotask.h>

#include <optional>

class PredownloadController : public state::Notifier<PredownloadState>
{
public:
    explicit PredownloadController(bool usesMacPackage = kUpdaterUsesMacPackage)
        : _usesMacPackage(usesMacPackage)
    {
    }

    PredownloadState build() { return {}; }

    // Completes when the download has ended, or at once when it does not start (one already runs,
    // or the package of this build is already ready).
    QCoro::Task<> maybeStart(UpdateManifest manifest);
    // Aborts the running download; nothing when none runs.
    void cancel();

    bool isRunning() const { return _running; }

private:
    void onProgress(qint64 received, qint64 total);

    bool _usesMacPackage;
    bool _running = false;
    std::optional<CancelToken> _cancel;
    qint64 _lastPercent = -1;
};
