/*
 * Derives everything shown about a pre-download from one PredownloadState value: the next
 * snapshot, the fraction done, the progress line and whether two snapshots differ.
 */
#include "core/update/predownload_state.h"

#include <algorithm>

const char *predownloadPhaseName(PredownloadPhase phase)
{
    switch (phase) {
    case PredownloadPhase::idle:
        return "idle";
    case PredownloadPhase::downloading:
        return "downloading";
    case PredownloadPhase::ready:
        return "ready";
    case PredownloadPhase::failed:
        return "failed";
    }
    // Reached only by a value outside the enumerators.
    return "idle";
}

// Phase, manifest, path and error carry over. From 10 of 30 bytes, copyWith(20) gives 20 of 30; a
// known total cannot be reset to unknown this way.
PredownloadState PredownloadState::copyWith(qint64 received, std::optional<qint64> total) const
{
    PredownloadState next = *this;
    next.receivedBytes = received;
    if (total)
        next.totalBytes = total;
    return next;
}

std::optional<double> PredownloadState::progress() const
{
    if (!totalBytes || *totalBytes <= 0)
        return std::nullopt;
    // More bytes than announced still give a full bar: 12 of 10 yields 1.0.
    return std::clamp(double(receivedBytes) / double(*totalBytes), 0.0, 1.0);
}

bool PredownloadState::operator==(const PredownloadState &o) const
{
    // A manifest equal by version and build may still differ in its digest or address.
    const bool sameManifest = manifest.has_value() == o.manifest.has_value()
        && (!manifest || (*manifest == *o.manifest && manifest->toJson() == o.manifest->toJson()));
    return phase == o.phase && sameManifest && receivedBytes == o.receivedBytes && totalBytes == o.totalBytes
        && filePath == o.filePath && error == o.error;
}

QString predownloadProgressText(const PredownloadState &state)
{
    if (!state.totalBytes || *state.totalBytes <= 0)
        return QStringLiteral("准备中…");
    constexpr double kMB = 1048576.0;
    // Multiplying first keeps the integer division useful, and the result is cut, not rounded: 999
    // of 1000 bytes gives 99, so 100 appears only once the total is reached.
    const qint64 percent = state.receivedBytes * 100 / *state.totalBytes;
    return QString::number(percent) + QStringLiteral("%  ") + QString::number(double(state.receivedBytes) / kMB, 'f', 1)
        + QStringLiteral(" MB / ") + QString::number(double(*state.totalBytes) / kMB, 'f', 1) + QStringLiteral(" MB");
}
