#include "platform/plugins/testing/memory_preferences_store.h"

namespace plugins {

bool MemoryPreferencesStore::store(const QString &key, const QVariant *value, QString *error)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
    ++writeCount;
    if (failWrites) {
        *error = QStringLiteral("偏好设置文件无法写入");
        return false;
    }
    return true;
}

} // namespace plugins
