/*
 * Builds the upload service and ties it to the scope: it pulls the current token through a
 * callback, pushes progress into the notifier, and is told of token changes by a listener.
 */
#include "providers/upload_providers.h"

const state::NotifierProvider<AttachmentUploadProgressNotifier> attachmentUploadProgressProvider = state::NotifierProvider<AttachmentUploadProgressNotifier>();

const state::Provider<std::shared_ptr<AttachmentUploadService>> attachmentUploadProvider = state::Provider<std::shared_ptr<AttachmentUploadService>>([](state::Ref &ref) {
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
    // The listener must not own the service; once the service is gone, lock yields null and a
    // token change is ignored.
    std::weak_ptr<AttachmentUploadService> weak = service;
    ref.listen(authStateProvider, [weak](const AuthState &s) {
        if (auto svc = weak.lock())
            svc->tokenChanged(s.token);
    });
    // The service keeps the client it borrows alive.
    return std::shared_ptr<AttachmentUploadService>(service.get(), [service, client](AttachmentUploadService *) mutable {
        // The service goes first because it holds only a raw pointer to the client. The deleter
        // leaves its argument alone, as the captured pointer is the real owner.
        service.reset();
        client.reset();
    });
});
