// The update manifest: one small JSON document on the download host naming the newest version,
// its build number, notes and one package per platform with its SHA-256 digest.
#pragma once

#include "core/utils/json_util.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

struct UpdateManifest
{
    QString version;
    qint64 build = 0;
    QString publishedAt;
    QString apk;
    QString mac;
    std::optional<double> apkSizeMB;
    std::optional<double> macSizeMB;
    QStringList notes;
    std::optional<QString> apkSha256;
    std::optional<QString> macSha256;
    QString win;
    std::optional<QString> winSha256;
    std::optional<double> winSizeMB;

    // The package addresses, relative ones resolved against the download host.
    QString macUrl() const;
    QString apkUrl() const;

    // Read key by key; nothing when a key holds a value the manifest cannot take (a version that
    // is not text, notes that are not a list, ...).
    static std::optional<UpdateManifest> fromJson(const Json &json);
    Json toJson() const;

    // Two manifests name the same release when version and build agree.
    bool operator==(const UpdateManifest &other) const { return version == other.version && build == other.build; }
};

size_t qHash(const UpdateManifest &manifest, size_t seed = 0);

// The manifest when text is a JSON object that names a usable release: a version without path
// separators, a build above 0 and both the Android and the macOS package.
std::optional<UpdateManifest> parseUpdateManifest(const QString &text);
