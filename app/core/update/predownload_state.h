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

// One run of the pre-download runner.
struct PredownloadResult
{
    PredownloadPhase phase = PredownloadPhase::idle;
    std::optional<QString> filePath;
    std::optional<QString> error;
};
