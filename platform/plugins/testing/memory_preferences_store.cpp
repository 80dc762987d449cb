/*
 * Takes the place of the disk write: counts each attempt, failed ones included, and answers as
 * failWrites says.
 */
#include "platform/plugins/testing/memory_preferences_store.h"

namespace plugins {

QCoro::Task<PreferencesStore::Stored> MemoryPreferencesStore::persist(QString key, std::optional<QVariant> value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
    ++writeCount;
    if (failWrites)
        co_return Stored {false, QStringLiteral("偏好设置文件无法写入")};
    co_return Stored {true, {}};
}

} // namespace plugins
