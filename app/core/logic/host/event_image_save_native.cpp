/*
 * Moves the PNG bytes and name into saveBytesWithDialog, labels them as image/png and returns its
 * answer as is.
 */
#include "core/logic/host/event_image_save_native.h"

#include "core/logic/host/save_bytes_native.h"

QCoro::Task<std::optional<QString>> saveEventImage(plugins::FilePicker &picker, QByteArray pngBytes, QString name)
{
    auto task = saveBytesWithDialog(picker, std::move(pngBytes), std::move(name), QStringLiteral("image/png"));
    co_return co_await std::move(task);
}
