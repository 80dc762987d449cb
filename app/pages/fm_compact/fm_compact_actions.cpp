/*
 * Carries out what the user can do with cabinet folders and files: open, name, flag, move, delete,
 * and take a staged file into the library. The action sheets return the key of the tapped tile,
 * and the opener runs the matching dialog or database call. These are coroutines that may outlast
 * the widget they were started from, so they take their data by value, hold the widget in a
 * QPointer where it is needed later, and test it after a wait. Nothing here updates a list on
 * screen; the results go to the database and the staging inbox, and the user gets a toast.
 */
#include "pages/fm_compact/fm_compact_actions.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "core/files/platform_fs_native.h"
#include "core/logic/attachments/recording_names.h"
#include "core/utils/date_util.h"
#include "design_system/app_toast.h"
#include "pages/capture/recording_sheets.h"
#include "pages/fm_compact/fm_compact_widgets.h"
#include "pages/fm_compact/fm_due_sheet.h"
#include "pages/fm_compact/fm_tree_sheets.h"
#include "pages/fm_compact/fm_view_parts.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "providers/cabinet_providers.h"
#include "providers/core_providers.h"
#include "providers/share_in_filing_providers.h"
#include "providers/share_in_providers.h"
#include "providers/upload_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[cabinet]");
// Share of the height given to both the shell and the sheet options in chooseTile(); the two have
// to match.
constexpr double kActionsHeightFactor = 0.6;

// Does nothing once the host is gone, so coroutines can call it after a wait without a test of
// their own.
void toast(const QPointer<QWidget> &host, const QString &text, const QString &icon = {})
{
    if (host)
        AppToast::show(host, text, {icon});
}

// An action sheet: the tiles close it with their key, and the opener acts on the key.
QCoro::Task<std::optional<QString>> chooseTile(
    QWidget *context, QString key, QString title, QString subtitle, QList<FmActionTileSpec> tiles)
{
    // Gives the key of the tapped tile, or nothing when there is no dialog service or the sheet is
    // dismissed. Callers can't tell those two apart and treat both as "do nothing".
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return std::nullopt;
    auto shown = dialogs->showBottomSheet(
        key,
        [key, title, subtitle, tiles]() -> QWidget * {
            auto *list = new QWidget;
            auto *column = new QVBoxLayout(list);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (const FmActionTileSpec &spec : tiles) {
                // The tile does no work itself: it closes the route around the list with its key
                // as the result, so the action starts after the sheet has been answered. Keys must
                // be unique within one sheet.
                FmTapArea *tile = fmActionTile(spec, [list, k = spec.key] { ui::closeEnclosingRoute(list, k); });
                column->addWidget(tile);
            }
            auto *shell = new FmSheetShell(title, subtitle, list, kActionsHeightFactor);
            shell->setObjectName(key);
            return shell;
        },
        fmSheetOptions(key + QStringLiteral("-host"), kActionsHeightFactor));
    const QVariant result = co_await shown;
    // A sheet dismissed without a tile carries no value. The test comes before toString(), which
    // would turn that into an empty key.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}

// The content of a one-field dialog: the title, a field that takes the focus and "取消" / the
// confirm button. It closes with the text as typed, or with nothing.
struct FieldDialog
{
    // Names the dialog route and its card, and with "-cancel" added the cancel button:
    // "fm-name-dialog" gives "fm-name-dialog-cancel".
    QString key;
    QString title;
    QString initialText;
    QString placeholder;
    QString confirmText;
    QString fieldKey;
    QString confirmKey;
    // When false, Enter in the field is not connected to anything here and the confirm button is
    // the way to accept.
    bool enterConfirms = true;
};

// Builds the card whose closing value askField() reads: cancel closes the route without a value,
// confirm with the field's text. The text is neither trimmed nor checked here, so callers have to
// do both.
QWidget *fieldDialogContent(const FieldDialog &spec)
{
    auto *card = new GlassContainer(GlassLevel::g3, 18, QMargins(18, 16, 18, 14), false);
    card->setObjectName(spec.key);
    card->setMinimumWidth(300);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new AppText(spec.title, {15, 800}, paletteRole(&AppPalette::textPrimary));
    heading->setAccessibleName(spec.title);
    column->addWidget(heading);
    auto *field = new QLineEdit(spec.initialText);
    field->setObjectName(spec.fieldKey);
    field->setPlaceholderText(spec.placeholder);
    // The file rename dialog has no placeholder, so its title serves as the accessible name;
    // otherwise the field would be announced without one.
    field->setAccessibleName(spec.placeholder.isEmpty() ? spec.title : spec.placeholder);
    field->setFont(TextStyleSpec {14, 400}.font());
    field->setMinimumHeight(34);
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancel = new FmTapArea;
    cancel->setObjectName(spec.key + QStringLiteral("-cancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setFixedHeight(32);
    auto *cancelRow = new QHBoxLayout(cancel);
    cancelRow->setContentsMargins(12, 0, 12, 0);
    cancelRow->addWidget(new AppText(QStringLiteral("取消"), {13, 600}, paletteRole(&AppPalette::textSecondary)));
    buttons->addWidget(cancel);
    auto *ok = fmPrimaryPill(spec.confirmKey, QStringLiteral("check"), spec.confirmText, 32);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    card->setChild(body);
    cancel->setOnTap([card] { ui::closeEnclosingRoute(card); });
    ok->setOnTap([card, field] { ui::closeEnclosingRoute(card, field->text()); });
    // The card is the connection's context object, so the connection ends with the card it closes.
    if (spec.enterConfirms)
        QObject::connect(
            field, &QLineEdit::returnPressed, card, [card, field] { ui::closeEnclosingRoute(card, field->text()); });
    // The field is not in a shown dialog yet while the content is being built, so the focus waits
    // for the next turn of the event loop. With the field as context, the call is dropped if the
    // field is deleted first.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    return card;
}

// The text as typed, or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<QString>> askField(ui::DialogService *dialogs, FieldDialog spec)
{
    ui::DialogOptions options;
    options.maxWidth = 360;
    auto asking = dialogs->showDialog(
        spec.key, [spec] { return fieldDialogContent(spec); }, options);
    const QVariant typed = co_await asking;
    // The type decides, not the content: confirming an empty field yields an empty QString and is
    // returned as such, while a cancel holds no string and yields nothing.
    if (typed.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return typed.toString();
}

// Returns a copy, so the caller keeps a fixed picture of the folder even if a new list is
// published while its sheet is open.
std::optional<Folder> deliveredFolder(QWidget *context, const QString &folderId)
{
    // Only what the list has delivered: before the first list arrives there is nothing to act on.
    for (const Folder &f : state::containerOf(context).read(foldersProvider).valueOr({}))
        if (f.id == folderId)
            return f;
    return std::nullopt;
}

QCoro::Task<> deleteFolderConfirmed(QWidget *context, Folder folder)
{
    QPointer<QWidget> host(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    AppDatabase *db = state::containerOf(context).read(dbProvider);
    if (!dialogs || !db)
        co_return;
    // The subtree is counted before the question so that the user sees what goes with the folder.
    auto counting = db->cabinetDao().subtreeStats(folder.id);
    const std::pair<int, int> stats = co_await counting;
    const int folders = stats.first;
    const int files = stats.second;
    // The widget may have closed during the count; without it the question is not asked and
    // nothing is deleted.
    if (!host)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除文件夹");
    // The folder count includes the folder itself, so 1 folder and 0 files means an empty one and
    // gets the short question. With 3 folders and 5 files the long text names both numbers; a
    // single folder with 1 file also takes the long text.
    request.message = (folders > 1 || files > 0)
        ? QStringLiteral("删除「%1」及其 %2 个文件夹（含自身）与 %3 个文件？均不可恢复。")
              .arg(folder.name)
              .arg(folders)
              .arg(files)
        : QStringLiteral("删除空文件夹「%1」？").arg(folder.name);
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    request.confirmKey = QStringLiteral("fm-delete-folder-ok");
    auto asking = dialogs->confirm(request);
    if (!co_await asking)
        co_return;
    auto deleting = db->cabinetDao().deleteFolder(folder.id);
    const int deleted = co_await deleting;
    // This number comes from the deletion itself and not from the earlier count, which may have
    // aged while the question was open. With 0 files the bracketed part is left out.
    toast(host,
        deleted > 0 ? QStringLiteral("已删除「%1」（含 %2 个文件）").arg(folder.name).arg(deleted)
                    : QStringLiteral("已删除「%1」").arg(folder.name));
}

// Needs no QPointer to the widget: after the dialog it just writes to the database and shows no
// toast.
QCoro::Task<> renameFile(QWidget *context, Attachment file)
{
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    AppDatabase *db = state::containerOf(context).read(dbProvider);
    if (!dialogs || !db)
        co_return;
    // The enter key has no action of its own here: only "确定" renames.
    FieldDialog spec {QStringLiteral("fm-rename-file-dialog"), QStringLiteral("重命名文件"), file.name, {},
        QStringLiteral("确定"), QStringLiteral("fm-rename-file-field"), QStringLiteral("fm-rename-file-ok"), false};
    auto asking = askField(dialogs, spec);
    const std::optional<QString> typed = co_await asking;
    if (!typed)
        co_return;
    const QString name = typed->trimmed();
    // An empty or unchanged name ends quietly without a write. For a file "a.pdf", typing "a.pdf "
    // counts as unchanged, since the comparison uses the trimmed text.
    if (name.isEmpty() || name == file.name)
        co_return;
    auto renaming = db->taskDao().renameAttachment(file.id, name);
    co_await renaming;
}

// Asks first, then deletes by id; the name in the question and in the toast is the one the file
// had when the action began.
QCoro::Task<> deleteFileConfirmed(QWidget *context, Attachment file)
{
    QPointer<QWidget> host(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    AppDatabase *db = state::containerOf(context).read(dbProvider);
    if (!dialogs || !db)
        co_return;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("删除文件");
    request.message = QStringLiteral("删除「%1」？删除后不可恢复。").arg(file.name);
    request.confirmText = QStringLiteral("删除");
    request.destructive = true;
    request.confirmKey = QStringLiteral("fm-delete-file-ok");
    auto asking = dialogs->confirm(request);
    // Declining ends here, before the database has been touched.
    if (!co_await asking)
        co_return;
    // The row goes (with its deletion record for the other devices); the stored file stays.
    auto deleting = db->taskDao().deleteAttachment(file.id);
    co_await deleting;
    toast(host, QStringLiteral("已删除「%1」").arg(file.name));
}

} // namespace

// ---- opening ------------------------------------------------------------------------------------

void openFmFile(QWidget *context, const Attachment &file)
{
    if (!context)
        return;
    // Noting the opening runs on its own and is not waited for, so the file opens without delay.
    // With no database this step is skipped and the file still opens.
    if (AppDatabase *db = state::containerOf(context).read(dbProvider))
        async::spawn(db->cabinetDao().recordOpen(file.id), kTag);
    // The name alone decides: recording names go to the player sheet, the rest to the general
    // preview. The due card in the records view calls the preview directly and so does not pass
    // through this choice.
    if (isRecordingName(file.name)) {
        async::spawn(showRecordingPlayerSheet(context, file.name, file.path), kTag);
        return;
    }
    openAttachmentPreview(context, file);
}

// ---- taking a staged file in --------------------------------------------------------------------

QCoro::Task<> takeStagingIntoLibrary(QWidget *context, ShareInItem item)
{
    // Runs in stages: claim the item, read its bytes, store a copy, insert the row, start the
    // upload, and last remove the item from the inbox. Once started it goes on even if the widget
    // closes; just the toasts need the widget.
    if (!context)
        co_return;
    QPointer<QWidget> host(context);
    // Fetched before the first wait, since the widget used to look it up may be gone by the time
    // the later stages need the container.
    state::ProviderContainer *container = &state::containerOf(context);
    std::shared_ptr<ShareInFiling> filing = container->read(shareInFilingProvider);
    // A second tap on the same item while the first run holds the claim ends here without a
    // message, so one staged file is not imported twice in parallel.
    if (!filing->claim(item.id))
        co_return;
    // Gives the claim back when the coroutine's frame is destroyed, whichever co_return or
    // exception ends it. A release written out by hand would be needed at each exit, and one left
    // out would block the item for later tries.
    struct Release
    {
        // Shared ownership keeps the filing object alive until the destructor has called it.
        std::shared_ptr<ShareInFiling> filing;
        QString id;
        ~Release() { filing->release(id); }
    } release {filing, item.id};

    ShareInController *inbox = &container->read(shareInProvider.notifier());
    std::optional<QByteArray> bytes;
    // An exception is logged and leaves bytes without a value, so it continues on the same path as
    // a read that found nothing. An empty file is different: it has a value of zero length and
    // goes on to the import.
    try {
        auto reading = readShareInBytes(item.path);
        bytes = co_await reading;
    } catch (const std::exception &e) {
        qWarning().noquote() << kTag << "reading a staged file failed:" << e.what();
    }
    if (!bytes) {
        // Decides between the two messages: the record is reported as removed only when
        // removeIds() has finished; if it throws, the user is asked to try again.
        bool removed = false;
        try {
            auto removing = inbox->removeIds({item.id});
            co_await removing;
            removed = true;
        } catch (const std::exception &e) {
            qWarning().noquote() << kTag << "removing a lost staged item failed:" << e.what();
        }
        if (removed)
            toast(host, QStringLiteral("暂存文件已丢失，已移除记录"), QStringLiteral("warning"));
        else
            toast(host, QStringLiteral("入库失败，请重试"), QStringLiteral("error"));
        co_return;
    }

    AppDatabase *db = container->read(dbProvider);
    // These record how far the import got, for the code after the catch blocks. If the insert
    // throws, storedPath is set and inserted is false, so the copy is deleted; if the removal
    // throws, inserted is true and the file stays with its row.
    QString storedPath;
    bool inserted = false;
    bool ok = false;
    try {
        auto importing = importAttachmentBytes(*bytes, item.name);
        AttachmentsCompanion row = co_await importing;
        // Noted before the insert is started, because a failing insert is the case in which the
        // copy must be found again.
        storedPath = row.path.value();
        auto inserting = db->taskDao().insertAttachment(row);
        const qint64 id = co_await inserting;
        // From here on a row points at the stored file, so the clean-up below must leave it alone.
        inserted = true;
        // Read back by id because the upload service takes a complete Attachment, while the import
        // yields just the companion used for the insert.
        auto rereading = db->taskDao().getAttachment(id);
        const std::optional<Attachment> saved = co_await rereading;
        // Both the row and the service may be absent, and then no upload starts. The upload is not
        // awaited, so its length or failure does not hold up or undo the import.
        if (saved)
            if (std::shared_ptr<AttachmentUploadService> uploads = container->read(attachmentUploadProvider))
                async::spawn(uploads->onAttachmentSaved(*saved), QStringLiteral("[upload]"));
        // The staged item goes last: an error in any step before this one leaves it in the inbox,
        // where the user can take it in again.
        auto removing = inbox->removeIds({item.id});
        co_await removing;
        ok = true;
    } catch (const std::exception &e) {
        qWarning().noquote() << kTag << "taking a staged file in failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << kTag << "taking a staged file in failed";
    }
    if (ok) {
        toast(host, QStringLiteral("「%1」已入资料库").arg(item.name), QStringLiteral("check_circle"));
        co_return;
    }
    // A copy stored for a row that never came would lie in the attachment folder for good.
    if (!inserted && !storedPath.isEmpty())
        deleteAttachmentFile(storedPath);
    toast(host, QStringLiteral("入库失败，请重试"), QStringLiteral("error"));
}

// ---- the folder action sheet --------------------------------------------------------------------

QCoro::Task<> showFmFolderActions(QWidget *context, QString folderId)
{
    if (!context)
        co_return;
    // Looked up before the sheet opens; an id that the list does not hold, or does not hold yet,
    // opens nothing.
    const std::optional<Folder> found = deliveredFolder(context, folderId);
    if (!found)
        co_return;
    const Folder folder = *found;
    QPointer<QWidget> host(context);
    const bool root = isCabinetRoot(folder.id);
    QList<FmActionTileSpec> tiles {
        {QStringLiteral("fm-act-newsub"), QStringLiteral("create_new_folder"), QStringLiteral("新建子文件夹"),
            paletteRole(&AppPalette::primary)},
        {QStringLiteral("fm-act-rename"), QStringLiteral("edit"), QStringLiteral("重命名"),
            paletteRole(&AppPalette::primary)},
        {QStringLiteral("fm-act-red"), QStringLiteral("flag"),
            folder.redFlag ? QStringLiteral("取消标红置顶") : QStringLiteral("标红置顶"),
            paletteRole(&AppPalette::danger)},
    };
    // The root can be neither moved nor deleted, so it gets three tiles where other folders get
    // five. The handlers below test root again and do not rely on the missing tiles alone.
    if (!root) {
        tiles << FmActionTileSpec {QStringLiteral("fm-act-move"), QStringLiteral("drive_file_move"),
            QStringLiteral("移动到…"), paletteRole(&AppPalette::primary)};
        tiles << FmActionTileSpec {QStringLiteral("fm-act-delete"), QStringLiteral("delete"), QStringLiteral("删除…"),
            paletteRole(&AppPalette::danger)};
    }
    auto choosing = chooseTile(context, QStringLiteral("fm-folder-actions"),
        root ? QStringLiteral("文件柜（根）") : folder.name, QStringLiteral("文件夹操作"), tiles);
    const std::optional<QString> chosen = co_await choosing;
    // The sheet may stay open for any length of time, so the widget is tested before it is used to
    // find the container and to open the next dialog.
    if (!chosen || !host)
        co_return;
    AppDatabase *db = state::containerOf(host).read(dbProvider);
    if (*chosen == QLatin1String("fm-act-newsub")) {
        auto naming = showFmNameDialog(host, folder.id);
        co_await naming;
    } else if (*chosen == QLatin1String("fm-act-rename")) {
        // With a rename id the dialog does not use the parent id, so an empty string for a folder
        // without a parent does no harm there.
        auto naming = showFmNameDialog(host, folder.parentId.value_or(QString()), folder.id, folder.name);
        co_await naming;
    } else if (*chosen == QLatin1String("fm-act-red")) {
        auto toggling = db->cabinetDao().toggleFolderRed(folder.id);
        co_await toggling;
        // Worded from the folder as the sheet showed it.
        toast(host, folder.redFlag ? QStringLiteral("已取消标红") : QStringLiteral("已标红置顶"));
    } else if (*chosen == QLatin1String("fm-act-move") && !root) {
        // The picker takes a file id or a folder id; the empty first one says that a folder is
        // being moved. showFmFileActions() fills them the other way round.
        auto moving = showFmMovePicker(host, std::nullopt, folder.id);
        co_await moving;
    } else if (*chosen == QLatin1String("fm-act-delete") && !root) {
        auto deleting = deleteFolderConfirmed(host, folder);
        co_await deleting;
    }
}

// ---- the name dialog ----------------------------------------------------------------------------

QCoro::Task<> showFmNameDialog(QWidget *context, QString parentId, std::optional<QString> renameId, QString initialName)
{
    // Serves both creating and renaming: a renameId selects the rename, and without one a new
    // folder is made under parentId.
    if (!context)
        co_return;
    QPointer<QWidget> host(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    AppDatabase *db = state::containerOf(context).read(dbProvider);
    if (!dialogs || !db)
        co_return;
    FieldDialog spec {QStringLiteral("fm-name-dialog"),
        renameId ? QStringLiteral("重命名文件夹") : QStringLiteral("新建文件夹"), initialName,
        QStringLiteral("文件夹名称（同级可重名）"), QStringLiteral("保存"), QStringLiteral("fm-name-field"),
        QStringLiteral("fm-name-ok"), true};
    auto asking = askField(dialogs, spec);
    // Only "保存" (or Enter in the field) gives a text; anything else is a cancel.
    const std::optional<QString> typed = co_await asking;
    if (!typed)
        co_return;
    const QString name = typed->trimmed();
    // A name of spaces alone is empty after trimming and ends like a cancel, without a message.
    if (name.isEmpty())
        co_return;
    CabinetDao &cabinet = db->cabinetDao();
    if (renameId) {
        auto renaming = cabinet.renameFolder(*renameId, name);
        // False leads to the message that the folder does not exist, which can happen when it was
        // deleted while the dialog was open.
        const bool changed = co_await renaming;
        toast(host, changed ? QStringLiteral("已重命名为「%1」").arg(name) : QStringLiteral("文件夹不存在"));
        co_return;
    }
    // A parent that has gone (the browsed folder was deleted) would leave the new folder beside the
    // root, at the top level where nothing lists it.
    auto looking = cabinet.getFolder(parentId);
    // Checked after the dialog and not before it, because the parent can disappear while the user
    // is typing.
    const std::optional<Folder> parent = co_await looking;
    if (!parent) {
        toast(host, QStringLiteral("文件夹不存在"));
        co_return;
    }
    auto creating = cabinet.createFolder(name, parentId);
    co_await creating;
    toast(host, QStringLiteral("已新建「%1」").arg(name));
}

// ---- the file action sheet ----------------------------------------------------------------------

QCoro::Task<> showFmFileActions(QWidget *context, Attachment file)
{
    // The file is a copy from the moment the sheet was asked for. Tile labels and toasts are
    // worded from it, while the database calls go by its id.
    if (!context)
        co_return;
    QPointer<QWidget> host(context);
    QList<FmActionTileSpec> tiles {
        {QStringLiteral("fm-act-open"), QStringLiteral("visibility"), QStringLiteral("打开（预览）"),
            paletteRole(&AppPalette::primary)},
        {QStringLiteral("fm-act-rename-file"), QStringLiteral("edit"), QStringLiteral("重命名"),
            paletteRole(&AppPalette::primary)},
        {QStringLiteral("fm-act-star"), file.starFlag ? QStringLiteral("star") : QStringLiteral("star_border"),
            file.starFlag ? QStringLiteral("取消星标（常用）") : QStringLiteral("加入常用（星标）"),
            paletteRole(&AppPalette::warning)},
        {QStringLiteral("fm-act-red"), QStringLiteral("flag"),
            file.redFlag ? QStringLiteral("取消标红置顶") : QStringLiteral("标红置顶"),
            paletteRole(&AppPalette::danger)},
        {QStringLiteral("fm-act-move"), QStringLiteral("drive_file_move"), QStringLiteral("移动到…"),
            paletteRole(&AppPalette::primary)},
        {QStringLiteral("fm-act-due"), QStringLiteral("event"), QStringLiteral("设置办理期限…"),
            paletteRole(&AppPalette::warning), file.dueDate ? fmtDate(*file.dueDate) : QString()},
        {QStringLiteral("fm-act-delete"), QStringLiteral("delete"), QStringLiteral("删除"),
            paletteRole(&AppPalette::danger)},
    };
    auto choosing
        = chooseTile(context, QStringLiteral("fm-file-actions"), file.name, QStringLiteral("文件操作"), tiles);
    const std::optional<QString> chosen = co_await choosing;
    // After this test the handlers pass host on and not context, since the raw pointer may no
    // longer be valid after the wait.
    if (!chosen || !host)
        co_return;
    AppDatabase *db = state::containerOf(host).read(dbProvider);
    if (*chosen == QLatin1String("fm-act-open")) {
        openFmFile(host, file);
    } else if (*chosen == QLatin1String("fm-act-rename-file")) {
        auto renaming = renameFile(host, file);
        co_await renaming;
    } else if (*chosen == QLatin1String("fm-act-star")) {
        auto toggling = db->cabinetDao().toggleStar(file.id);
        co_await toggling;
        // The copy still holds the flag from before the toggle, so a set starFlag means that the
        // star has just been taken off. The red flag below is worded the same way.
        toast(host, file.starFlag ? QStringLiteral("已移出常用") : QStringLiteral("已加入常用"));
    } else if (*chosen == QLatin1String("fm-act-red")) {
        auto toggling = db->cabinetDao().toggleRed(file.id);
        co_await toggling;
        toast(host, file.redFlag ? QStringLiteral("已取消标红") : QStringLiteral("已标红置顶"));
    } else if (*chosen == QLatin1String("fm-act-move")) {
        auto moving = showFmMovePicker(host, file.id, std::nullopt);
        co_await moving;
    } else if (*chosen == QLatin1String("fm-act-due")) {
        // The sheet gets the whole file and not just its id. It is awaited like the other
        // follow-up dialogs, so this coroutine ends when the user is done with it.
        auto due = showFmDueSheet(host, file);
        co_await due;
    } else if (*chosen == QLatin1String("fm-act-delete")) {
        auto deleting = deleteFileConfirmed(host, file);
        co_await deleting;
    }
}
