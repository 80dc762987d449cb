#include "providers/data_providers.h"

std::optional<SeedRowIds> seedRowIdsOfRow(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    try {
        return SeedRowIds::fromJson(*text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
