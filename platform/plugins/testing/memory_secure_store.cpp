/*
 * Keeps the secrets in a map that tests can fill and inspect directly; each call tests the
 * unavailable switch first, so a refused call leaves the map untouched.
 */
#include "platform/plugins/testing/memory_secure_store.h"

namespace plugins {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (unavailable)
        throw SecureStoreUnavailable();
    auto it = entries.constFind(key);
    if (it == entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (unavailable)
        throw SecureStoreUnavailable();
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (unavailable)
        throw SecureStoreUnavailable();
    // Removing an absent key does nothing, which matches the real store.
    entries.remove(key);
    co_return;
}

} // namespace plugins
