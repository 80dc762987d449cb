// Small doubles the screen tests share: the sync engine's push requests recorded, and a file picker
// that answers only when the test says.
#pragma once

#include "providers/kv_push_providers.h"

#include "platform/plugins/file_picker.h"
#include "platform/ui/completer.h"

#include <QStringList>

#include <optional>

namespace testsupport {

class RecordingKvPush : public KvPushRequester
{
public:
    QStringList items;
    void requestKvPush(const QString &item) override { items << item; }
};

// A file picker that answers only when the test says, so a pick can outlive the screen that asked.
class HeldFilePicker final : public plugins::FilePicker
{
public:
    int asked = 0;
    std::optional<ui::Completer<QStringList>> pending;

    QCoro::Task<QStringList> pickFiles(plugins::PickFilesOptions) override
    {
        ++asked;
        pending.emplace();
        ui::Completer<QStringList> waiting = *pending;
        co_return co_await waiting;
    }
    QCoro::Task<std::optional<QString>> saveFile(plugins::SaveFileOptions) override { co_return std::nullopt; }
    void answer(QStringList paths)
    {
        if (pending)
            pending->complete(std::move(paths));
    }
};

} // namespace testsupport
