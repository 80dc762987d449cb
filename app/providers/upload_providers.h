// The attachment upload service of the run and its published progress.
#pragma once

#include "core/upload/attachment_upload.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/network_providers.h"

class AttachmentUploadProgressNotifier : public state::Notifier<AttachmentUploadProgress>
{
public:
    AttachmentUploadProgress build() { return {}; }
    void apply(const std::function<AttachmentUploadProgress(const AttachmentUploadProgress &)> &change)
    {
        state = change(state.get());
    }
};

inline const auto attachmentUploadProgressProvider = state::NotifierProvider<AttachmentUploadProgressNotifier>();

inline const auto attachmentUploadProvider = state::Provider<std::shared_ptr<AttachmentUploadService>>([](state::Ref &ref) {
    AppDatabase *db = ref.watch(dbProvider);
    std::shared_ptr<HttpClient> client = ref.watch(httpClientProvider);
    auto *progress = &ref.read(attachmentUploadProgressProvider.notifier());
    state::ProviderContainer *scope = &ref.container();
    auto service = std::make_shared<AttachmentUploadService>(
        db, client.get(),
        [scope]() -> std::optional<QString> { return scope->read(authStateProvider).token; },
        [progress](std::function<AttachmentUploadProgress(const AttachmentUploadProgress &)> change) {
            progress->apply(change);
        });
    std::weak_ptr<AttachmentUploadService> weak = service;
    ref.listen(authStateProvider, [weak](const AuthState &s) {
        if (auto svc = weak.lock())
            svc->tokenChanged(s.token);
    });
    // The service keeps the client it borrows alive.
    return std::shared_ptr<AttachmentUploadService>(service.get(), [service, client](AttachmentUploadService *) mutable {
        service.reset();
        client.reset();
    });
});
