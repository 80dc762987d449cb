/*
 * Connects the file manager to the cabinet's own dialogs, which need a provider container as well
 * as a widget. The container is looked up from the context widget, and without one the call ends
 * quietly with no dialog. Otherwise the dialog is awaited, so the returned task lasts as long as
 * it does.
 */
#include "pages/file_manager/fm_seams.h"

#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/cabinet/cabinet_collect.h"
#include "pages/cabinet/cabinet_tag_chips.h"

#include "core/db/app_database.h"
#include "core/db/task_dao.h"
#include "providers/core_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace fmseams {

namespace {
// One value for the whole process; each collect call overwrites it and nothing here clears it.
std::optional<CollectRequest> g_lastCollect;

AppDatabase *dbOf(QWidget *context)
{
    state::ProviderContainer *scope = state::findContainer(context);
    return scope ? scope->read(dbProvider) : nullptr;
}
} // namespace

QCoro::Task<> showCollectSheet(QWidget *context, QStringList defaultTags, std::optional<QString> folderId)
{
    // Recorded before the container check, so a call that opens no sheet still counts. It must
    // also copy the arguments before they are moved from below.
    g_lastCollect = CollectRequest {defaultTags, folderId};
    state::ProviderContainer *scope = context ? state::findContainer(context) : nullptr;
    if (!scope)
        co_return;
    auto collecting = ::showCollectSheet(context, *scope, std::move(defaultTags), std::move(folderId));
    co_await std::move(collecting);
}

std::optional<CollectRequest> lastStandInCollect()
{
    return g_lastCollect;
}

QCoro::Task<> editAttachmentTags(QWidget *context, Attachment file)
{
    state::ProviderContainer *scope = context ? state::findContainer(context) : nullptr;
    if (!scope)
        co_return;
    auto editing = ::editAttachmentTags(context, *scope, std::move(file));
    co_await std::move(editing);
}

QCoro::Task<> addCabinetTagDialog(QWidget *context)
{
    AppDatabase *db = dbOf(context);
    if (!db)
        co_return;
    auto asked = askNewCabinetTag(context);
    const std::optional<QString> name = co_await std::move(asked);
    // No name means nothing is written.
    if (!name)
        co_return;
    auto add = db->taskDao().addCabinetTag(*name);
    co_await std::move(add);
}

} // namespace fmseams
