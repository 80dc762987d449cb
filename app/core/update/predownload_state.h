// Where the pre-download of an update package stands, as the screens and the test hook read it.
#pragma once

#include "core/update/update_manifest.h"

#include <QString>

#include <optional>

enum class PredownloadPhase { idle, downloading, ready, failed };

const char *predownloadPhaseName(PredownloadPhase phase);

struct PredownloadState
{
    PredownloadPhase phase = PredownloadPhase::idle;
    std::optional<UpdateManifest> manifest;
    qint64 receivedBytes = 0;
    std::optional<qint64> totalBytes;
    std::optional<QString> filePath; // the verified package, only with ready
    std::optional<QString> error; // the user-facing reason, only with failed

    // The received count always replaces the old one; the total only when given.
    PredownloadState copyWith(qint64 received, std::optional<qint64> total = std::nullopt) const;
    // received / total within 0..1 while the total is known and above 0.
    std::optional<double> progress() const;

    bool operator==(const PredownloadState &) const;
};

// The progress line under the bar: "准备中…" while the size is unknown, otherwise the whole
// percentage, two blanks and the megabytes, for example "42%  12.6 MB / 30.0 MB".
QString predownloadProgressText(const PredownloadState &state);

// One run of the pre-download runner.
struct PredownloadResult
{
    PredownloadPhase phase = PredownloadPhase::idle;
    std::optional<QString> filePath;
    std::optional<QString> error;
};
