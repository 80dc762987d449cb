/*
 * Builds the importer over a store made from the watched database and upload service; the importer
 * is handed the only pointer to that store.
 */
#include "providers/external_import_providers.h"

const state::Provider<std::shared_ptr<ExternalAttachmentImporter>> externalAttachmentImporterProvider = state::Provider<std::shared_ptr<ExternalAttachmentImporter>>([](state::Ref &ref) {
          auto store
              = std::make_shared<DaoExternalImportStore>(ref.watch(dbProvider), ref.watch(attachmentUploadProvider));
          return std::make_shared<ExternalAttachmentImporter>(std::move(store));
      });
