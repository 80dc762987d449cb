/*
 * Rethrows the held exception to learn its type, catching AppError before its base std::exception
 * to keep the QString.
 */
#include "platform/async/app_error.h"

QString errorMessage(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}
