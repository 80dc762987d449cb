/*
 * Gives the unavailable error its one fixed message, so throwing code passes none.
 */
#include "platform/plugins/secure_store.h"

namespace plugins {

SecureStoreUnavailable::SecureStoreUnavailable()
    : SecureStoreError(QStringLiteral("系统凭据存储不可用"))
{
}

} // namespace plugins
