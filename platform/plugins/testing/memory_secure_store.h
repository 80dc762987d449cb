// A secure store in memory, with a switch that makes it behave like a machine without a keychain.
#pragma once

#include "platform/plugins/secure_store.h"

#include <QMap>

namespace plugins {

class MemorySecureStore final : public SecureStore
{
public:
    QMap<QString, QString> entries;
    bool unavailable = false;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

} // namespace plugins
