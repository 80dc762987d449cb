/*
 * Turns the marker text into three id sets. Broken text or a non-object throws, while a missing
 * list or an odd element is skipped, so a partly usable marker still yields the ids it has.
 */
#include "core/sync/seed_row_ids.h"

#include "core/utils/json_util.h"

#include <cmath>
#include <limits>

namespace {

QSet<qint64> idsOf(const Json &object, const char *key)
{
    QSet<qint64> ids;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return ids;
    for (const Json &e : *it) {
        // Tested first because is_number_integer() is true for unsigned numbers too.
        if (e.is_number_unsigned()) {
            // an id beyond 64 bits names no row
            if (e.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
                ids.insert(e.get<qint64>());
        } else if (e.is_number_integer()) {
            ids.insert(e.get<qint64>());
        } else if (e.is_number_float()) {
            const double d = std::trunc(e.get<double>());
            // 3.9 has become 3 and -3.9 has become -3; the bounds stay inside the 64-bit range
            // (about 9.223e18), beyond which the cast is undefined.
            if (d >= -9.2e18 && d <= 9.2e18)
                ids.insert(static_cast<qint64>(d));
        }
    }
    return ids;
}

} // namespace

SeedRowIds SeedRowIds::fromJson(const QString &text)
{
    const std::optional<Json> parsed = jsonutil::parse(text);
    if (!parsed)
        throw SeedMarkerFormatError(QStringLiteral("seed marker 不是有效的 JSON"));
    const Json &value = *parsed;
    if (!value.is_object())
        throw SeedMarkerFormatError(QStringLiteral("seed marker 不是对象"));
    SeedRowIds ids;
    ids.tasks = idsOf(value, "tasks");
    ids.logs = idsOf(value, "logs");
    ids.modules = idsOf(value, "modules");
    return ids;
}
