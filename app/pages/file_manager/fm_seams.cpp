#include "pages/file_manager/fm_seams.h"

#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/cabinet/cabinet_collect.h"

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
std::optional<CollectRequest> g_lastCollect;

AppDatabase *dbOf(QWidget *context)
{
    state::ProviderContainer *scope = state::findContainer(context);
    return scope ? scope->read(dbProvider) : nullptr;
}
} // namespace

QCoro::Task<> showCollectSheet(QWidget *context, QStringList defaultTags, std::optional<QString> folderId)
{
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
    QPointer<QWidget> ctx(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    AppDatabase *db = dbOf(context);
    if (!dialogs || !db)
        co_return;
    ui::TextPromptRequest req;
    req.title = QStringLiteral("新建标签");
    req.placeholder = QStringLiteral("如：人事 / 财务 / 上级文件");
    req.confirmText = QStringLiteral("创建");
    auto asked = dialogs->promptText(req);
    const std::optional<QString> text = co_await std::move(asked);
    if (!text)
        co_return;
    const QString name = text->trimmed();
    if (name.isEmpty())
        co_return;
    auto add = db->taskDao().addCabinetTag(name);
    co_await std::move(add);
}

QCoro::Task<bool> confirmRemoveCabinetTag(QWidget *context, QString name)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return false;
    ui::ConfirmRequest req;
    req.title = QStringLiteral("删除标签");
    req.message = QStringLiteral("删除「") + name + QStringLiteral("」？文件本身不受影响。");
    req.confirmText = QStringLiteral("删除");
    auto asked = dialogs->confirm(req);
    const bool yes = co_await std::move(asked);
    co_return yes;
}

} // namespace fmseams
