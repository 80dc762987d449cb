/*
 * Passes the bytes and name to saveBytesWithDialog, adding only the Word MIME type, and returns
 * its result unchanged.
 */
#include "core/logic/host/docx_save_native.h"

#include "core/logic/host/save_bytes_native.h"

QCoro::Task<std::optional<QString>> saveDocxBytes(plugins::FilePicker &picker, QByteArray bytes, QString name)
{
    auto task = saveBytesWithDialog(picker, std::move(bytes), std::move(name), QString::fromLatin1(kDocxMimeType));
    co_return co_await std::move(task);
}
