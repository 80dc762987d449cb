/*
 * Turns manifest text into an UpdateManifest and back, in two layers. fromJson looks only at the
 * types of the values, while parseUpdateManifest adds the rules for a release that can be used.
 * Anything refused comes back as an empty optional, never as a half-filled manifest.
 */
#include "core/update/update_manifest.h"

#include "core/update/download_host.h"
#include "core/update/version_label.h"

#include <limits>

namespace {

// The pointer refers into object and is valid only as long as that lives unchanged.
const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Text, with null or a missing key read as the empty text; any other type refuses the manifest.
bool readText(const Json &object, const char *key, QString &out)
{
    const Json *v = member(object, key);
    if (!v || v->is_null()) {
        out.clear();
        return true;
    }
    if (!v->is_string())
        return false;
    out = jsonutil::toQ(v->get<std::string>());
    return true;
}

// Unlike readText, a value of the wrong type counts as absent and does not refuse the manifest.
std::optional<QString> optText(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (v && v->is_string())
        return jsonutil::toQ(v->get<std::string>());
    return std::nullopt;
}

// Only a JSON number counts: the text "12.5" gives no size.
std::optional<double> optNumber(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (v && v->is_number())
        return v->get<double>();
    return std::nullopt;
}

// An integer as it stands; a text as a decimal integer; 0 for anything else. The text form of a
// real number such as 107.0 is no integer, so it reads as 0, and so does a missing key.
qint64 readBuild(const Json &object)
{
    const Json *v = member(object, "build");
    if (!v)
        return 0;
    if (v->is_number_integer()) {
        // An unsigned value above the qint64 maximum cannot be converted faithfully. It reads as
        // 0, which parseUpdateManifest refuses.
        if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return 0;
        return v->get<qint64>();
    }
    if (!v->is_string())
        return 0;
    return parseDecimalInteger(jsonutil::toQ(v->get<std::string>())).value_or(0);
}

} // namespace

// Resolved on each call, so the mac field keeps the text the manifest gave and toJson() writes
// that back.
QString UpdateManifest::macUrl() const
{
    return resolveDownloadUrl(mac);
}

QString UpdateManifest::apkUrl() const
{
    return resolveDownloadUrl(apk);
}

// An empty object is accepted and gives an empty version and build 0; refusing such a manifest is
// left to parseUpdateManifest.
std::optional<UpdateManifest> UpdateManifest::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    UpdateManifest m;
    if (!readText(json, "version", m.version) || !readText(json, "publishedAt", m.publishedAt)
        || !readText(json, "apk", m.apk) || !readText(json, "mac", m.mac))
        return std::nullopt;
    m.build = readBuild(json);
    m.apkSizeMB = optNumber(json, "apkSizeMB");
    m.macSizeMB = optNumber(json, "macSizeMB");
    if (const Json *notes = member(json, "notes"); notes && !notes->is_null()) {
        if (!notes->is_array())
            return std::nullopt;
        // Items that are not text are dropped one by one: ["a", 5, "b"] gives "a" and "b".
        for (const Json &item : *notes)
            if (item.is_string())
                m.notes.append(jsonutil::toQ(item.get<std::string>()));
    }
    m.apkSha256 = optText(json, "apkSha256");
    m.macSha256 = optText(json, "macSha256");
    // Read leniently, unlike apk and mac: a number here gives an empty text, where there it
    // refuses the manifest.
    m.win = optText(json, "win").value_or(QString());
    m.winSha256 = optText(json, "winSha256");
    m.winSizeMB = optNumber(json, "winSizeMB");
    return m;
}

// Absent optional values and an empty win are left out. PredownloadState compares manifests
// through this output to see differences beyond version and build, so a new field must be written
// here as well or a change in it goes unnoticed there.
Json UpdateManifest::toJson() const
{
    Json out = Json::object();
    out["version"] = version.toStdString();
    out["build"] = build;
    out["publishedAt"] = publishedAt.toStdString();
    out["apk"] = apk.toStdString();
    out["mac"] = mac.toStdString();
    if (!win.isEmpty())
        out["win"] = win.toStdString();
    if (apkSizeMB)
        out["apkSizeMB"] = *apkSizeMB;
    if (macSizeMB)
        out["macSizeMB"] = *macSizeMB;
    if (winSizeMB)
        out["winSizeMB"] = *winSizeMB;
    if (apkSha256)
        out["apkSha256"] = apkSha256->toStdString();
    if (macSha256)
        out["macSha256"] = macSha256->toStdString();
    if (winSha256)
        out["winSha256"] = winSha256->toStdString();
    Json list = Json::array();
    for (const QString &n : notes)
        list.push_back(n.toStdString());
    out["notes"] = std::move(list);
    return out;
}

// Uses the same two fields as operator==. Hashing another one, a digest for example, could give
// equal manifests different hashes and break lookups.
size_t qHash(const UpdateManifest &manifest, size_t seed)
{
    return qHashMulti(seed, manifest.version, manifest.build);
}

std::optional<UpdateManifest> parseUpdateManifest(const QString &text)
{
    const auto json = jsonutil::parse(text);
    if (!json || !json->is_object())
        return std::nullopt;
    auto manifest = UpdateManifest::fromJson(*json);
    if (!manifest)
        return std::nullopt;
    const QString &v = manifest->version;
    // The version becomes part of the stored file's name, where a separator would place the
    // package in another folder: "2.2/47" would point into a subfolder.
    if (v.isEmpty() || v.contains(QLatin1Char('/')) || v.contains(QLatin1Char('\\')))
        return std::nullopt;
    // 0 is also what readBuild returns for an unreadable build, so that case ends here too. The
    // win package may be missing.
    if (manifest->build <= 0 || manifest->apk.isEmpty() || manifest->mac.isEmpty())
        return std::nullopt;
    return manifest;
}
