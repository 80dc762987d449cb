// The attachment upload service of the run and its published progress.
#pragma once

#include "core/upload/attachment_upload.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/network_providers.h"

// Publishes the upload progress, starting from a default value. The service changes it from
// outside through apply.
class AttachmentUploadProgressNotifier : public state::Notifier<AttachmentUploadProgress>
{
public:
    AttachmentUploadProgress build() { return {}; }
    void apply(const std::function<AttachmentUploadProgress(const AttachmentUploadProgress &)> &change)
    {
        // The change gets the current progress and returns the next, so fields it copies over
        // survive and the state is replaced in one assignment.
        state = change(state.get());
    }
};

extern const state::NotifierProvider<AttachmentUploadProgressNotifier> attachmentUploadProgressProvider;

extern const state::Provider<std::shared_ptr<AttachmentUploadService>> attachmentUploadProvider;
