// The ids of the demo rows an earlier release seeded into a new database, as listed by the marker
// row "seed_rows_v1": task ids, task-log ids and module-item ids.
#pragma once

#include "platform/async/app_error.h"

#include <QSet>
#include <QString>

// The marker text is not JSON, or not a JSON object.
class SeedMarkerFormatError : public AppError
{
public:
    using AppError::AppError;
};

inline constexpr auto seedRowsSettingKey = "seed_rows_v1";

struct SeedRowIds
{
    QSet<qint64> tasks;
    QSet<qint64> logs;
    QSet<qint64> modules;

    bool operator==(const SeedRowIds &) const = default;

    // Each of "tasks", "logs" and "modules" gives the numbers of its list, cut to integers; other
    // elements, a missing key or a value that is not a list give nothing. Throws SeedMarkerFormatError
    // for text that is not JSON and, with "seed marker 不是对象", for a value that is not an object.
    static SeedRowIds fromJson(const QString &text);
};
