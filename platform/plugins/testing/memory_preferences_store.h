// Preferences that live in memory only, with a switch that makes every write fail.
#pragma once

#include "platform/plugins/preferences_store.h"

namespace plugins {

class MemoryPreferencesStore final : public PreferencesStore
{
public:
    explicit MemoryPreferencesStore(QMap<QString, QVariant> initial = {}) { loadValues(std::move(initial)); }

    bool failWrites = false;
    int writeCount = 0;

protected:
    QCoro::Task<Stored> persist(QString key, std::optional<QVariant> value) override;
};

} // namespace plugins
