/*
 * Carries out the folder actions: create, rename, flag, move and delete, with the move dialog also
 * serving files. Each dialog closes its route with a string for an entered or picked value, or a
 * bool for a plain answer, and the waiting coroutine tests that type before it writes. The writes
 * follow the dialog's closing, so the data may have changed meanwhile; creation looks its parent
 * up again, and a move reports by the result the database returns. MoveRow and addMoveRows turn
 * the folder tree into the flat list of targets.
 */
#include "pages/file_manager/fm_folder_actions.h"

#include "core/db/app_database.h"
#include "core/db/cabinet_dao.h"
#include "core/logic/cabinet/cabinet_files.h"
#include "core/logic/cabinet/cabinet_tree.h"
#include "design_system/app_fonts.h"
#include "design_system/app_toast.h"
#include "design_system/theme_scope.h"
#include "pages/file_manager/fm_dialogs.h"
#include "providers/cabinet_providers.h"

#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace fm {

namespace {

// Gives null when no container is found for the widget, so callers test the result before use.
AppDatabase *dbOf(QWidget *w)
{
    state::ProviderContainer *scope = state::findContainer(w);
    return scope ? scope->read(dbProvider) : nullptr;
}

// The widget may be destroyed while a coroutine waits; the message is then dropped.
void toast(const QPointer<QWidget> &ctx, const QString &message, const QString &icon)
{
    if (ctx)
        AppToast::show(ctx, message, ToastOptions {icon});
}

} // namespace

// ---- the name dialog -----------------------------------------------------------------------------

QCoro::Task<> showFolderNameDialog(QWidget *context, NameDialogMode mode,
    std::function<QCoro::Task<>(QString)> action, QString initialName, QString parentName)
{
    // Create and rename share the input and its checks, and differ in the write, which the caller
    // passes as action. It runs at most once, after the dialog has closed, and gets the trimmed,
    // non-empty name.
    QPointer<QWidget> ctx(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!dialogs)
        co_return;
    const bool create = mode == NameDialogMode::create;
    ui::DialogOptions options;
    options.maxWidth = 420;
    auto shown = dialogs->showDialog(kNameDialog, [create, initialName, parentName] {
        DialogFrame f = makeDialogFrame(create ? QStringLiteral("新建子文件夹") : QStringLiteral("重命名文件夹"), 340);
        // Only creation shows a location; for a rename parentName is not used.
        if (create) {
            auto *where = label(QStringLiteral("位置：") + parentName, TextStyleSpec {12, 400},
                paletteRole(&AppPalette::textSecondary));
            where->setObjectName(QStringLiteral("fm-name-location"));
            f.body->addWidget(where);
        }
        auto *field = new QLineEdit(initialName);
        field->setObjectName(QStringLiteral("fm-name-field"));
        field->setPlaceholderText(QStringLiteral("文件夹名称"));
        field->setAccessibleName(QStringLiteral("文件夹名称"));
        field->setMinimumHeight(34);
        f.body->addWidget(field);
        auto *cancel = makeTextButton(QStringLiteral("取消"), QStringLiteral("fm-name-cancel"));
        auto *ok = makeFilledButton(create ? QStringLiteral("创建") : QStringLiteral("确认"), QStringLiteral("fm-name-ok"));
        f.buttons->addWidget(cancel);
        f.buttons->addWidget(ok);
        QWidget *card = f.card;
        QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(ok, &QAbstractButton::clicked, card,
            [card, field] { ui::closeEnclosingRoute(card, field->text()); });
        // Enter in the field confirms nothing: only the button does.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return card;
    }, options);
    const QVariant result = co_await std::move(shown);
    // Confirming returns the field's text and cancelling returns false, so the type separates a
    // cancel from an empty name, which is a string too and gets its own message below.
    if (result.typeId() != QMetaType::QString)
        co_return;
    const QString name = result.toString().trimmed();
    // Tested after trimming, so a name of spaces alone is refused as well. The dialog has already
    // closed by now, and the user has to open it again.
    if (name.isEmpty()) {
        toast(ctx, QStringLiteral("名称不能为空"), QStringLiteral("error_outline"));
        co_return;
    }
    // action may be a lambda coroutine that reads its captures after it has been suspended. It is
    // a by-value parameter, so it lives in this coroutine's frame until the run has finished;
    // starting the run without awaiting it here would break that.
    auto run = action(name);
    co_await std::move(run);
}

// The write is handed to the name dialog as a callback, so the parent is looked up when the name
// is confirmed, not when the dialog opens.
QCoro::Task<> createSubFolder(QWidget *context, QString parentId, QString parentName)
{
    QPointer<QWidget> ctx(context);
    AppDatabase *db = dbOf(context);
    if (!db)
        co_return;
    auto write = [db, ctx, parentId](QString name) -> QCoro::Task<> {
        // The folder may have gone (deleted on another device) while the dialog was open.
        auto check = db->cabinetDao().getFolder(parentId);
        const std::optional<Folder> parent = co_await std::move(check);
        // Stops before createFolder, so no folder is added under a parent that can't be found.
        if (!parent) {
            toast(ctx, QStringLiteral("文件夹不存在"), QStringLiteral("block"));
            co_return;
        }
        auto created = db->cabinetDao().createFolder(name, parentId);
        co_await std::move(created);
    };
    auto asked = showFolderNameDialog(context, NameDialogMode::create, write, {}, parentName);
    co_await std::move(asked);
}

// ---- the folder menu -----------------------------------------------------------------------------

QCoro::Task<> showFolderContextMenu(QWidget *context, Folder folder, QPoint globalPos)
{
    // The folder is a copy made at the call: the flag label and the name offered for renaming come
    // from it, while the writes go by its id.
    QPointer<QWidget> ctx(context);
    const QList<CtxItem> items {
        {QStringLiteral("newSub"), QStringLiteral("create_new_folder"), QStringLiteral("新建子文件夹")},
        {QStringLiteral("rename"), QStringLiteral("drive_file_rename_outline"), QStringLiteral("重命名")},
        {QStringLiteral("red"), QStringLiteral("flag"),
            folder.redFlag ? QStringLiteral("取消标红") : QStringLiteral("标红置顶")},
        {QStringLiteral("move"), QStringLiteral("drive_file_move"), QStringLiteral("移动到…")},
        {QStringLiteral("delete"), QStringLiteral("delete_outline"), QStringLiteral("删除"),
            paletteRole(&AppPalette::danger)},
    };
    auto menu = showContextMenu(context, kFolderMenu, globalPos, items, 200);
    const std::optional<QString> choice = co_await std::move(menu);
    // A dismissed menu and a destroyed widget end alike, without any change; the actions below
    // need the widget to open their dialogs or find the database.
    if (!choice || !ctx)
        co_return;
    AppDatabase *db = dbOf(ctx);
    if (!db)
        co_return;
    if (*choice == u"newSub") {
        auto t = createSubFolder(ctx, folder.id, folder.name);
        co_await std::move(t);
    } else if (*choice == u"rename") {
        // Only the id is captured, so the write changes the name of that row without passing back
        // the rest of the older copy.
        const QString id = folder.id;
        auto t = showFolderNameDialog(ctx, NameDialogMode::rename,
            [db, id](QString name) -> QCoro::Task<> {
                auto w = db->cabinetDao().renameFolder(id, name);
                co_await std::move(w);
            },
            folder.name);
        co_await std::move(t);
    } else if (*choice == u"red") {
        auto t = db->cabinetDao().toggleFolderRed(folder.id);
        co_await std::move(t);
    } else if (*choice == u"move") {
        auto t = showMoveDialog(ctx, std::nullopt, folder);
        co_await std::move(t);
    } else if (*choice == u"delete") {
        auto t = confirmDeleteFolder(ctx, folder);
        co_await std::move(t);
    }
}

// ---- delete --------------------------------------------------------------------------------------

QCoro::Task<> confirmDeleteFolder(QWidget *context, Folder folder)
{
    QPointer<QWidget> ctx(context);
    // The menu offers deletion for the root like for any other folder, so the refusal has to be
    // here, before anything is counted or asked.
    if (isCabinetRoot(folder.id)) {
        toast(ctx, QStringLiteral("根目录不可删除"), QStringLiteral("block"));
        co_return;
    }
    AppDatabase *db = dbOf(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    state::ProviderContainer *scope = state::findContainer(context);
    if (!db || !dialogs || !scope)
        co_return;
    auto stats = db->cabinetDao().subtreeStats(folder.id);
    const auto [folders, files] = co_await std::move(stats);
    // The folder itself is taken as one of the counted folders. An empty one gives 1 and 0 and no
    // warning; one subfolder gives 2 and 0, one file gives 1 and 1, and both show it.
    const bool nonEmpty = folders >= 2 || files >= 1;
    const QString name = folder.name;
    auto shown = dialogs->showDialog(kDeleteFolderDialog, [name, folders, files, nonEmpty] {
        DialogFrame f = makeDialogFrame(QStringLiteral("删除文件夹"), 340);
        auto *text = new AppText(QString(), TextStyleSpec {13, 400}, paletteRole(&AppPalette::textPrimary));
        text->setObjectName(QStringLiteral("fm-delete-folder-text"));
        text->setSpans({{QStringLiteral("将删除文件夹「")}, {name, {}, 800},
            {QStringLiteral("」及其全部内容：") + QString::number(folders) + QStringLiteral(" 个文件夹、")
                + QString::number(files) + QStringLiteral(" 个文件。")}});
        text->setOverflow(AppText::Overflow::Wrap);
        text->setAccessibleName(text->text());
        f.body->addWidget(text);
        if (nonEmpty) {
            auto *warn = label(QStringLiteral("注意：该文件夹非空，删除后其中的子文件夹与文件将一并删除。"),
                TextStyleSpec {12, 600}, fixedColor(0xFFDC2626));
            warn->setObjectName(QStringLiteral("fm-delete-folder-warning"));
            warn->setOverflow(AppText::Overflow::Wrap);
            f.body->addWidget(warn);
        }
        auto *cancel = makeTextButton(QStringLiteral("取消"), QStringLiteral("fm-delete-folder-cancel"));
        auto *ok = makeFilledButton(QStringLiteral("删除"), QStringLiteral("fm-delete-folder-ok"), true);
        f.buttons->addWidget(cancel);
        f.buttons->addWidget(ok);
        QWidget *card = f.card;
        QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(ok, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, true); });
        return card;
    });
    const QVariant yes = co_await std::move(shown);
    // Only a bool that is true goes on to delete; a dismissal with any other result counts as no.
    if (yes.typeId() != QMetaType::Bool || !yes.toBool())
        co_return;
    auto del = db->cabinetDao().deleteFolder(folder.id);
    const int deleted = co_await std::move(del);
    // Read again after the deletion, so that the map passed to fmSelectFolder no longer holds the
    // removed folders.
    auto reread = db->cabinetDao().getFolders();
    const QList<Folder> left = foldersRootOnTop(co_await std::move(reread));
    // The deletion stands either way; without the widget only the new selection and the toast are
    // left out.
    if (!ctx)
        co_return;
    // A missing and an empty parent id both lead to the cabinet root, so there is a folder to go
    // to.
    const QString parent = folder.parentId && !folder.parentId->isEmpty() ? *folder.parentId : kCabinetRootId.toString();
    fmSelectFolder(*scope, parent, foldersById(left));
    toast(ctx, QStringLiteral("已删除「") + name + QStringLiteral("」（") + QString::number(deleted) + QStringLiteral(" 个文件）"),
        QStringLiteral("delete_outline"));
}

// ---- move ----------------------------------------------------------------------------------------

namespace {

// One target row of the move dialog.
class MoveRow : public QAbstractButton
{
public:
    // blocked is fixed for the life of the row, while the chosen mark changes with clicks. A
    // blocked row isn't disabled: it still takes the click, so that the dialog can explain the
    // refusal.
    MoveRow(const Folder &folder, int depth, bool hasChildren, bool blocked, QWidget *parent)
        : QAbstractButton(parent)
        , _depth(depth)
        , _blocked(blocked)
    {
        // The object name also carries data: the click handler in showMoveDialog cuts this prefix
        // off to get the target's id, so the two have to change together.
        setObjectName(QStringLiteral("fm-move-node-") + folder.id);
        _emoji = isCabinetRoot(folder.id) ? QStringLiteral("🗄️") : (hasChildren ? QStringLiteral("📁") : QStringLiteral("📂"));
        setText(folder.name);
        setAccessibleName(folder.name);
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
    }
    // Only marks this row; clearing the others is up to the click handler, which calls it on every
    // row.
    void setChosen(bool chosen)
    {
        _chosen = chosen;
        update();
    }
    bool chosen() const { return _chosen; }
    bool blocked() const { return _blocked; }
    QSize sizeHint() const override { return {300, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &pal = PaletteContextExt::palette(this);
        if (_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.primary, 0.13));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (_blocked)
            p.setOpacity(0.5);
        const QColor mark = _blocked ? pal.textTertiary : (_chosen ? pal.primary : pal.textSecondary);
        // x runs from left to right through the parts. At depth 2 the radio starts at 14 × 2 + 6 =
        // 34, the emoji at 34 + 14 + 8 = 56 and the name at 56 + 22 = 78.
        double x = 14 * _depth + 6;
        const QRectF radio(x, (height() - 14) / 2.0, 14, 14);
        p.setPen(QPen(mark, 1.5));
        p.setBrush(Qt::NoBrush);
        // Drawn inwards by half the pen width of 1.5, so the ring stays within its 14 × 14 box.
        p.drawEllipse(radio.adjusted(0.75, 0.75, -0.75, -0.75));
        if (_chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            p.drawEllipse(radio.adjusted(3.5, 3.5, -3.5, -3.5));
        }
        x += 14 + 8;
        p.setFont(appfonts::textFont(13));
        p.setPen(_blocked ? pal.textTertiary : pal.textPrimary);
        p.drawText(QRectF(x, 0, 22, height()), Qt::AlignVCenter | Qt::AlignLeft, _emoji);
        x += 22;
        p.setFont(appfonts::textFont(12.5, _chosen ? 700 : 500));
        // Measured with the font just set, because a chosen row is bolder and may have to be cut
        // earlier.
        const QFontMetricsF fm(p.font());
        p.drawText(QRectF(x, 0, width() - x - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
            fm.elidedText(text(), Qt::ElideRight, width() - x - 6));
    }

private:
    int _depth;
    bool _blocked;
    bool _chosen = false;
    QString _emoji;
};

// Walks the tree depth first, so a parent's row comes directly before those of its subtree, one
// level further in. The rows belong to the parent widget; the list only points to them.
void addMoveRows(const QList<FolderNode> &nodes, int depth, const std::optional<QString> &movedFolder,
    const QHash<QString, Folder> &byId, QList<MoveRow *> &rows, QWidget *parent)
{
    for (const FolderNode &n : nodes) {
        // For a file movedFolder is empty and no row is blocked. Rows under a blocked folder are
        // still added, each with its own test, so the tree is shown whole.
        const bool blocked = movedFolder && isDescendant(*movedFolder, byId, n.folder.id);
        rows.append(new MoveRow(n.folder, depth, !n.children.isEmpty(), blocked, parent));
        addMoveRows(n.children, depth + 1, movedFolder, byId, rows, parent);
    }
}

} // namespace

// Takes a file or a folder. With neither it returns at once, and if both are given the file is
// moved and the folder ignored.
QCoro::Task<> showMoveDialog(QWidget *context, std::optional<Attachment> moveFile, std::optional<Folder> moveFolder)
{
    QPointer<QWidget> ctx(context);
    AppDatabase *db = dbOf(context);
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    if (!db || !dialogs || (!moveFile && !moveFolder))
        co_return;
    auto read = db->cabinetDao().getFolders();
    const QList<Folder> folders = foldersRootOnTop(co_await std::move(read));
    // The folders are read before the dialog exists, and the widget may go during that wait; no
    // dialog is opened then.
    if (!ctx)
        co_return;
    const QHash<QString, Folder> byId = foldersById(folders);
    const QList<FolderNode> forest = buildFolderForest(folders);
    const bool file = moveFile.has_value();
    const QString title = file ? QStringLiteral("移动文件到…") : QStringLiteral("移动文件夹到…");
    const QString line = file ? QString(QStringLiteral("待移动文件：") + moveFile->name)
                              : QString(QStringLiteral("待移动文件夹：") + moveFolder->name + QStringLiteral("（目标不能是其自身或其子文件夹）"));
    const std::optional<QString> movedId = file ? std::nullopt : std::optional<QString>(moveFolder->id);
    ui::DialogOptions options;
    options.maxWidth = 400;
    auto shown = dialogs->showDialog(kMoveDialog, [title, line, movedId, byId, forest, ctx] {
        DialogFrame f = makeDialogFrame(title, 360);
        auto *what = label(line, TextStyleSpec {12, 400}, paletteRole(&AppPalette::textSecondary));
        what->setObjectName(QStringLiteral("fm-move-subject"));
        what->setOverflow(AppText::Overflow::Wrap);
        f.body->addWidget(what);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(220);
        scroll->setMaximumHeight(360);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(1);
        // The click handlers need the full list after this builder has returned, so it is shared
        // with them. They are connected with the card as context and end with it.
        auto rows = std::make_shared<QList<MoveRow *>>();
        addMoveRows(forest, 0, movedId, byId, *rows, list);
        for (MoveRow *r : *rows)
            col->addWidget(r);
        col->addStretch(1);
        scroll->setWidget(list);
        f.body->addWidget(scroll);
        auto *cancel = makeTextButton(QStringLiteral("取消"), QStringLiteral("fm-move-cancel"));
        auto *ok = makeFilledButton(QStringLiteral("确认移动"), QStringLiteral("fm-move-ok"));
        // Stays off until a target has been picked, so the dialog can't be confirmed without one.
        ok->setEnabled(false);
        f.buttons->addWidget(cancel);
        f.buttons->addWidget(ok);
        QWidget *card = f.card;
        auto chosen = std::make_shared<QString>();
        for (MoveRow *r : *rows) {
            QObject::connect(r, &QAbstractButton::clicked, card, [r, rows, ok, chosen, ctx] {
                // Returns before anything is changed, so an earlier valid choice stays marked and
                // can still be confirmed.
                if (r->blocked()) {
                    toast(ctx, QStringLiteral("目标不能是其自身或其子文件夹"), QStringLiteral("block"));
                    return;
                }
                // Every row is set, not just the new one, which keeps a single row marked. The id
                // is then what follows the prefix: "fm-move-node-abc" gives "abc".
                for (MoveRow *o : *rows)
                    o->setChosen(o == r);
                *chosen = r->objectName().mid(QStringLiteral("fm-move-node-").size());
                ok->setEnabled(true);
            });
        }
        QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { ui::closeEnclosingRoute(card, false); });
        QObject::connect(ok, &QAbstractButton::clicked, card, [card, chosen] {
            // Keeps an empty string from being returned as a target, since the check after the
            // dialog looks only at the type.
            if (!chosen->isEmpty())
                ui::closeEnclosingRoute(card, *chosen);
        });
        return card;
    }, options);
    const QVariant result = co_await std::move(shown);
    // Cancelling returns false, so only a picked folder id gets past this point.
    if (result.typeId() != QMetaType::QString)
        co_return;
    const QString target = result.toString();
    // A file that could not be moved ends silently, while a refused folder move gets a message
    // below.
    if (file) {
        auto mv = db->cabinetDao().moveFile(moveFile->id, target);
        const bool moved = co_await std::move(mv);
        // The row may have gone meanwhile; only a real move is reported.
        if (moved)
            toast(ctx, QStringLiteral("已移动「") + moveFile->name + QStringLiteral("」"), QStringLiteral("drive_file_move"));
    } else {
        auto mv = db->cabinetDao().moveFolder(moveFolder->id, target);
        // The rows were blocked from the tree as it was when the dialog opened. The database's own
        // answer decides here, and a false one shows the same text as a click on a blocked row.
        const bool moved = co_await std::move(mv);
        if (moved)
            toast(ctx, QStringLiteral("已移动「") + moveFolder->name + QStringLiteral("」"), QStringLiteral("drive_file_move"));
        else
            toast(ctx, QStringLiteral("目标不能是其自身或其子文件夹"), QStringLiteral("block"));
    }
}

} // namespace fm
