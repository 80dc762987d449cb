/*
 * Carries out the actions on one cabinet file, from the menu choice to the database write.
 * showFileContextMenu turns the chosen string into one step: a direct write by file id, or a
 * further dialog that it waits for. Deletion runs from a confirmation through deleteCabinetFile to
 * the selection and the toast. The due dialog edits a shared date that is stored only after
 * confirmation, while its clear button writes from inside the dialog. The dialogs suspend these
 * coroutines, so the calling widget is held in a QPointer and tested before later use.
 */
#include "pages/file_manager/fm_file_actions.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/db/task_dao.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/files/platform_fs_native.h"
#include "design_system/app_toast.h"
#include "pages/file_manager/fm_dialogs.h"
#include "pages/file_manager/fm_folder_actions.h"
#include "pages/cabinet/attachment_tag_editor.h"
#include "pages/widgets/attachments/attachment_preview.h"
#include "pages/widgets/calendar/calendar_card_picker.h"
#include "providers/cabinet_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QPointer>

namespace fm {

namespace {

// Callers reach this after a co_await, when the widget may have been destroyed; the message is
// then dropped.
void toast(const QPointer<QWidget> &ctx, const QString &message, const QString &icon)
{
    if (ctx)
        AppToast::show(ctx, message, ToastOptions {icon});
}

// Converts to local time before taking the date, so the day is the one the user sees: at UTC+8,
// 18:00 UTC on 7 March is 02:00 on 8 March and gives local midnight of the 8th.
QDateTime midnightOf(const QDateTime &t)
{
    return QDateTime(t.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

} // namespace

QString fmtDue(const QDateTime &t)
{
    // The same local conversion as in midnightOf, so a date and its text name the same day.
    return t.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The labels come from the copy of the file taken at the call, while the toggles pass only its id,
// so they don't write back flags from that copy.
QCoro::Task<> showFileContextMenu(QWidget *context, Attachment file, QPoint globalPos)
{
    QPointer<QWidget> ctx(context);
    const QList<CtxItem> items {
        {QStringLiteral("open"), QStringLiteral("open_in_new"), QStringLiteral("打开")},
        {QStringLiteral("star"), file.starFlag ? QStringLiteral("star") : QStringLiteral("star_border"),
            file.starFlag ? QStringLiteral("移出常用") : QStringLiteral("加入常用（星标）")},
        {QStringLiteral("red"), QStringLiteral("outlined_flag"),
            file.redFlag ? QStringLiteral("取消标红") : QStringLiteral("标红置顶")},
        {QStringLiteral("move"), QStringLiteral("drive_file_move"), QStringLiteral("移动到…")},
        {QStringLiteral("due"), QStringLiteral("alarm"), QStringLiteral("设置办理期限…")},
        {QStringLiteral("tags"), QStringLiteral("sell"), QStringLiteral("编辑标签")},
        {QStringLiteral("delete"), QStringLiteral("delete_outline"), QStringLiteral("删除"),
            paletteRole(&AppPalette::danger)},
    };
    auto menu = showContextMenu(context, kFileMenu, globalPos, items, 220);
    const std::optional<QString> choice = co_await std::move(menu);
    // The menu may outlive the widget it was opened from. Both the scope lookup and the dialogs
    // below need a live widget, so the choice is dropped without one.
    if (!choice || !ctx)
        co_return;
    state::ProviderContainer *scope = state::findContainer(ctx);
    if (!scope)
        co_return;
    AppDatabase *db = scope->read(dbProvider);
    if (*choice == u"open") {
        // The preview is opened before the write that records it, so it doesn't wait for the
        // database.
        openAttachmentPreview(ctx, file);
        auto t = db->cabinetDao().recordOpen(file.id);
        co_await std::move(t);
    } else if (*choice == u"star") {
        auto t = db->cabinetDao().toggleStar(file.id);
        co_await std::move(t);
    } else if (*choice == u"red") {
        auto t = db->cabinetDao().toggleRed(file.id);
        co_await std::move(t);
    } else if (*choice == u"move") {
        auto t = showMoveDialog(ctx, file, std::nullopt);
        co_await std::move(t);
    } else if (*choice == u"due") {
        auto t = showDueDialog(ctx, file);
        co_await std::move(t);
    } else if (*choice == u"tags") {
        auto t = editAttachmentTags(ctx, *scope, file);
        co_await std::move(t);
    } else if (*choice == u"delete") {
        auto t = confirmDeleteFile(ctx, file);
        co_await std::move(t);
    }
}

// Nothing is deleted unless the confirmation returns true. The file is taken by value, so its id,
// name and path stay available across the waits.
QCoro::Task<> confirmDeleteFile(QWidget *context, Attachment file)
{
    QPointer<QWidget> ctx(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    state::ProviderContainer *scope = state::findContainer(context);
    if (!dialogs || !scope)
        co_return;
    ui::ConfirmRequest req;
    req.title = QStringLiteral("删除文件");
    req.message = QStringLiteral("将删除文件「") + file.name + QStringLiteral("」。删除后云端同步删除，不可恢复。");
    req.confirmText = QStringLiteral("删除");
    req.destructive = true;
    req.confirmKey = QStringLiteral("fm-delete-file-ok");
    auto asked = dialogs->confirm(req);
    if (!co_await std::move(asked))
        co_return;
    auto del = deleteCabinetFile(scope->read(dbProvider), file);
    co_await std::move(del);
    // The selection is read after the deletion, not before: if the user has picked another file
    // meanwhile, the ids differ and that choice is kept.
    if (scope->read(fmSelectedFileProvider) == std::optional<qint64>(file.id))
        scope->read(fmSelectedFileProvider.notifier()).set(std::nullopt);
    toast(ctx, QStringLiteral("已删除「") + file.name + QStringLiteral("」"), QStringLiteral("delete_outline"));
}

// The row goes first and the local copy second. An exception from the database step leaves the
// coroutine before the file is touched, so a row that stays doesn't lose its content. An empty
// path or a data URL ends after the row.
QCoro::Task<> deleteCabinetFile(AppDatabase *db, Attachment file)
{
    auto del = db->taskDao().deleteAttachment(file.id);
    co_await std::move(del);
    // Only now that the row is gone for good; the store refuses anything outside its own folders.
    if (!file.path.isEmpty() && !file.path.startsWith(QStringLiteral("data:")))
        deleteAttachmentFile(file.path);
}

// The route's result tells what happened: true means store the chosen date, the string "cleared"
// means the clear button has already written, and anything else leaves the database alone.
QCoro::Task<> showDueDialog(QWidget *context, Attachment file)
{
    QPointer<QWidget> ctx(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    state::ProviderContainer *scope = state::findContainer(context);
    if (!dialogs || !scope)
        co_return;
    AppDatabase *db = scope->read(dbProvider);
    // Now is read once: the quick days and the first choice stay as the dialog opened.
    const QDateTime now = scope->read(nowProvider);
    const QList<QuickDueOption> quick = quickDueOptions(now);
    // Shared between this coroutine and the dialog's handlers, so the value is still there once
    // the card is gone. It starts at the stored due date or else today, so confirming at once
    // without a stored date sets today.
    auto chosen = std::make_shared<QDateTime>(midnightOf(file.dueDate ? *file.dueDate : now));
    const bool hasDue = file.dueDate.has_value();
    const qint64 id = file.id;
    QString current = QStringLiteral("当前期限：未设置");
    if (hasDue) {
        // Only the source "manual" is shown as set by hand; any other value reads as derived from
        // the index. A manual date gives "当前期限：2025-03-08（来源：手动设置）".
        current = QStringLiteral("当前期限：") + fmtDue(*file.dueDate) + QStringLiteral("（来源：")
            + (file.dueSource == u"manual" ? QStringLiteral("手动设置") : QStringLiteral("索引推导")) + QStringLiteral("）");
    }
    const QString name = file.name;
    ui::DialogOptions options;
    options.maxWidth = 420;
    options.modal.objectName = kDueDialog;
    auto shown = dialogs->showDialog(kDueDialog, [name, current, quick, chosen, hasDue, db, id] {
        DialogFrame f = makeDialogFrame(QStringLiteral("设置办理期限"), 340);
        f.card->setObjectName(QStringLiteral("fm-due-dialog-card"));
        auto *fileLine = label(QStringLiteral("文件：") + name, TextStyleSpec {12.5, 600}, paletteRole(&AppPalette::textPrimary));
        fileLine->setObjectName(QStringLiteral("fm-due-file"));
        auto *currentLine = label(current, TextStyleSpec {12, 400}, paletteRole(&AppPalette::textSecondary));
        currentLine->setObjectName(QStringLiteral("fm-due-current"));
        f.body->addWidget(fileLine);
        f.body->addWidget(currentLine);
        auto *pills = new FlowBox(6);
        // One pill per option and in the same order: the loop further down pairs pills and dates
        // by index and casts each item to FmPill, so nothing else may be added to this box.
        for (int i = 0; i < quick.size(); ++i) {
            FmPill::Look look;
            look.fg = paletteRole(&AppPalette::primary);
            look.bg = tint(&AppPalette::primary, 0.12);
            look.border = tint(&AppPalette::primary, 0.40);
            look.fontSize = 11.5;
            look.weight = 600;
            look.height = 26;
            look.padX = 10;
            auto *pill = new FmPill(quick[i].label + QStringLiteral("（") + fmtDue(quick[i].date) + QStringLiteral("）"), {}, look);
            pill->setObjectName(QStringLiteral("fm-due-quick-") + QString::number(i));
            pills->addItem(pill);
        }
        f.body->addWidget(pills);
        FmPill::Look pickLook;
        pickLook.fg = paletteRole(&AppPalette::textPrimary);
        pickLook.bg = paletteRole(&AppPalette::surface);
        pickLook.border = tint(&AppPalette::textTertiary, 0.4);
        pickLook.fontSize = 12.5;
        pickLook.weight = 600;
        pickLook.iconSize = 15;
        pickLook.height = 32;
        pickLook.padX = 12;
        pickLook.radius = 9;
        pickLook.tabular = true;
        auto *pick = new FmPill(fmtDue(*chosen), QStringLiteral("calendar_today"), pickLook);
        pick->setObjectName(QStringLiteral("fm-due-pick"));
        f.body->addWidget(pick, 0, Qt::AlignLeft);
        // The clicks are connected in a second pass because they update the pick button, which
        // didn't exist when the pills were made.
        for (int i = 0; i < quick.size(); ++i) {
            auto *pill = pills->items()[i];
            // Copied per turn, so each handler keeps its own date. A click changes only the shared
            // choice and the label; the database waits for the confirm button.
            const QDateTime day = quick[i].date;
            QObject::connect(static_cast<FmPill *>(pill), &QAbstractButton::clicked, pick, [pick, chosen, day] {
                *chosen = day;
                pick->setLabel(fmtDue(day));
            });
        }
        QWidget *card = f.card;
        // The inner lambda captures nothing and takes its values as parameters. Those are copied
        // into the coroutine's frame, whereas captures would vanish with the lambda object when
        // this handler returns, while the picker is still open.
        QObject::connect(pick, &QAbstractButton::clicked, pick, [pick, chosen] {
            QPointer<FmPill> guard(pick);
            auto ask = [](QPointer<FmPill> g, std::shared_ptr<QDateTime> c) -> QCoro::Task<> {
                auto picking = CalendarCardPicker::show(g, *c, false, CalendarCardMode::dateOnly);
                const std::optional<CalendarCardPick> got = co_await std::move(picking);
                // Leaves the earlier choice as it was when the picker returned no date or the
                // dialog closed in the meantime.
                if (!g || !got)
                    co_return;
                *c = midnightOf(got->dateOnly());
                g->setLabel(fmtDue(*c));
            };
            async::spawn(ask(guard, chosen), QStringLiteral("[cabinet]"));
        });
        if (hasDue) {
            auto *clear = makeTextButton(QStringLiteral("清除期限"), QStringLiteral("fm-due-dialog-clear"));
            // Index 0 lies before the row's stretch, so this button stands at the left, apart from
            // cancel and confirm.
            f.buttons->insertWidget(0, clear);
            QObject::connect(clear, &QAbstractButton::clicked, card, [card, db, id] {
                QPointer<QWidget> guard(card);
                // Parameters instead of captures again, since the write outlives the click
                // handler. The route is closed only after the write, and only if the card still
                // exists.
                auto run = [](QPointer<QWidget> g, AppDatabase *d, qint64 fileId) -> QCoro::Task<> {
                    auto w = d->cabinetDao().clearDueDate(fileId);
                    co_await std::move(w);
                    if (g)
                        ui::closeEnclosingRoute(g, QStringLiteral("cleared"));
                };
                async::spawn(run(guard, db, id), QStringLiteral("[cabinet]"));
            });
        }
        auto *cancel = makeTextButton(QStringLiteral("取消"), QStringLiteral("fm-due-cancel"));
        auto *ok = makeFilledButton(QStringLiteral("确认"), QStringLiteral("fm-due-ok"));
        f.buttons->addWidget(cancel);
        f.buttons->addWidget(ok);
        QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(ok, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, true); });
        return card;
    }, options);
    const QVariant r = co_await std::move(shown);
    // The type has to be tested first: QVariant turns a string such as "cleared" into true, so
    // toBool alone would store the chosen date right after it was cleared.
    if (r.typeId() == QMetaType::Bool && r.toBool()) {
        const QDateTime day = *chosen;
        auto w = db->cabinetDao().setDueDate(id, day);
        co_await std::move(w);
        toast(ctx, QStringLiteral("已设置办理期限 ") + fmtDue(day), QStringLiteral("alarm"));
    } else if (r.typeId() == QMetaType::QString && r.toString() == u"cleared") {
        // Cleared inside the dialog; no toast.
    }
}

} // namespace fm
