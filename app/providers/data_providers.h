// The holders over the database's watched queries that are not tasks: the settings lists (categories,
// departments, templates, the profile), the cabinet tags, attachments and work-module records, and
// the demo rows an earlier release seeded. Each follows its query, which emits again after every
// write to its table; a failed query leaves its holder in the error state with its last value.
#pragma once

#include "core/db/task_dao.h"
#include "core/logic/tasks/categories.h"
#include "core/logic/documents/doc_templates.h"
#include "core/logic/tasks/notify_templates.h"
#include "core/sync/seed_row_ids.h"
#include "providers/auth_providers.h"
#include "providers/core_providers.h"
#include "providers/user_profile_providers.h"

#include "platform/state/state.h"
#include "core/logic/settings/settings_rows.h"

#include <QSet>

extern const state::StreamProvider<QStringList> allCategoriesProvider;

// The categories to choose from: the stored list, or the seven built-ins until it has arrived.
extern const state::Provider<QStringList> categoryOptionsProvider;

extern const state::StreamProvider<QStringList> departmentsProvider;

extern const state::StreamProvider<QList<DocTemplate>> docTemplatesProvider;

extern const state::StreamProvider<QList<NotifyTemplate>> notifyTemplatesProvider;

extern const state::StreamProvider<QList<CabinetTag>> cabinetTagsProvider;

extern const state::StreamProvider<QList<Attachment>> allAttachmentsProvider;

extern const state::Family<state::StreamProvider<QList<Attachment>>, qint64> taskAttachmentsProvider;

extern const state::Family<state::StreamProvider<QList<ModuleItem>>, WorkModule> moduleItemsProvider;

extern const state::Family<state::StreamProvider<std::optional<ModuleItem>>, qint64> moduleItemByIdProvider;

extern const state::Family<state::StreamProvider<QList<Attachment>>, qint64> moduleAttachmentsProvider;

// The ids of the tasks that at least one attachment row points to; empty until the rows arrive.
extern const state::Provider<QSet<qint64>> taskAttachmentIdsProvider;

// The marker row "seed_rows_v1": none without the row and for a text that does not read.
std::optional<SeedRowIds> seedRowIdsOfRow(const std::optional<QString> &text);

extern const state::StreamProvider<std::optional<SeedRowIds>> demoSeedIdsProvider;

// Demo rows are marked only for a guest: a signed-in user's data is their own.
extern const state::Provider<QSet<qint64>> guestDemoTaskIdsProvider;

extern const state::Provider<QSet<qint64>> guestDemoModuleIdsProvider;
