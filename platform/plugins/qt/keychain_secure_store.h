// The secure store on QtKeychain (the Secret Service on Linux, the login keychain on macOS).
// Without a keychain service the calls throw SecureStoreUnavailable; a service that does not
// answer within the time limit counts as unavailable too, so no caller ever hangs on it.
#pragma once

#include "platform/plugins/secure_store.h"

namespace plugins {

class KeychainSecureStore final : public SecureStore
{
public:
    // service: the name the entries are filed under; empty means the application's name.
    explicit KeychainSecureStore(QString service = {}, qint64 timeoutMs = 5000);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
    qint64 _timeoutMs;
};

} // namespace plugins
