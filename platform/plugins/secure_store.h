// The system's protected store for secrets (the bearer token, the language-model key): one text
// per key. Where the system has no such store the calls throw SecureStoreUnavailable, and the
// caller keeps the secret for the session only; a secret is never written anywhere in clear.
#pragma once

#include "platform/async/app_error.h"
#include "platform/plugins/plugin.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace plugins {

class SecureStoreError : public AppError
{
public:
    using AppError::AppError;
};

// The store cannot be reached at all (no keychain service on this machine).
class SecureStoreUnavailable : public SecureStoreError
{
public:
    SecureStoreUnavailable();
};

class SecureStore : public Plugin
{
public:
    static constexpr const char *kName = "secure_store";

    // Nothing when no secret is stored under key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace plugins
