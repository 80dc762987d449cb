/*
 * Draws the inbox's staged files as a column of tiles and carries out what a tile's two buttons
 * ask for. The page watches shareInProvider and passes each list to showItems(), which reuses,
 * moves, retires or creates tiles to match it. The tile coroutines never touch the page's list:
 * they change the inbox, and the tile goes when the watch reports the new list. They can therefore
 * outlive their own tile, so they copy the item and look up the toast's place while the tile still
 * stands.
 */
#include "pages/share_in/share_in_page.h"

#include "core/logic/attachments/attachment_picking.h"
#include "core/logic/host/external_input_event.h"
#include "core/files/platform_fs_native.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_icon.h"
#include "design_system/components/app_page_background.h"
#include "design_system/components/app_text.h"
#include "design_system/components/compact_top_bar.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/share_in/share_in_rules.h"
#include "pages/share_in/task_picker_sheet.h"
#include "pages/widgets/page_column.h"
#include "pages/widgets/task_edit/task_edit_widgets.h"
#include "providers/external_import_providers.h"
#include "providers/share_in_providers.h"

#include "platform/async/app_error.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[share-in]");

AppText *label(const QString &text, TextStyleSpec style, PaletteColor color, const QString &key = {})
{
    auto *t = new AppText(text, style, std::move(color));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

// Items being attached right now: a second tap (or a second page) never imports one file twice.
QSet<QString> &attaching()
{
    // One set for the whole process, with no lock, so it must be used from a single thread.
    static QSet<QString> ids;
    return ids;
}

// Takes the id out again on every way out of pickTask(): success, early return or exception. Only
// the call that inserted the id may make one; a call turned away by the contains() check makes
// none and so cannot clear another call's mark.
struct AttachingGuard
{
    QString id;
    ~AttachingGuard() { attaching().remove(id); }
};

// Where a tile's outcome is told: the page, since the tile itself leaves as soon as its item does,
// before the outcome is known. When the page has gone too, the navigator it was shown in.
struct ToastPlace
{
    // Both pointers turn null when their widget is destroyed, so get() can be asked after an await
    // and gives null once both are gone.
    QPointer<QWidget> page;
    QPointer<QWidget> navigator;
    QWidget *get() const { return page ? page.data() : navigator.data(); }
};

// Walks up the parents, so it must run while the tile is still in the page.
ToastPlace toastPlaceOf(QWidget *tile)
{
    ToastPlace place;
    for (QWidget *w = tile; w; w = w->parentWidget())
        if (qobject_cast<ShareInPage *>(w)) {
            place.page = w;
            break;
        }
    place.navigator = ui::Navigator::of(tile);
    return place;
}

// Call it only inside a catch block, since the message is read from the exception being handled. A
// null context shows nothing.
void failed(QWidget *context)
{
    if (context)
        AppToast::show(context, QStringLiteral("操作失败：") + errorMessage(std::current_exception()),
            {QStringLiteral("error_outline")});
}

} // namespace

// ---- ShareInTile --------------------------------------------------------------------------------

ShareInTile::ShareInTile(ShareInItem item, QWidget *parent)
    : QWidget(parent)
    , _item(std::move(item))
{
    setObjectName(QStringLiteral("share-in-tile-") + _item.id);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassContainer(GlassLevel::g2, 15, QMargins(14, 10, 8, 10), false);
    outer->addWidget(card);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(isImageName(_item.name) ? QStringLiteral("image") : QStringLiteral("description"), 24,
                       paletteRole(&AppPalette::primary)),
        0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = label(_item.name, {13.5, 600}, paletteRole(&AppPalette::textPrimary), QStringLiteral("share-in-name-") + _item.id);
    name->setOverflow(AppText::Overflow::Ellipsis);
    texts->addWidget(name);
    texts->addWidget(label(sizeLine(), {11, 500}, paletteRole(&AppPalette::textTertiary), QStringLiteral("share-in-size-") + _item.id));
    row->addLayout(texts, 1);

    auto *attach = new taskedit::TextAction(QStringLiteral("share-in-attach-") + _item.id);
    attach->set(QStringLiteral("挂到任务"), QString(), true);
    attach->setAccessibleName(QStringLiteral("挂到任务"));
    connect(attach, &QAbstractButton::clicked, this, [this] { async::spawn(pickTask(), kTag); });
    row->addWidget(attach, 0, Qt::AlignVCenter);
    auto *del = new taskedit::IconButton(QStringLiteral("close"), QStringLiteral("移除"));
    del->setObjectName(QStringLiteral("share-in-delete-") + _item.id);
    del->setToolTip(QStringLiteral("移除"));
    connect(del, &QAbstractButton::clicked, this, [this] { async::spawn(remove(), kTag); });
    row->addWidget(del, 0, Qt::AlignVCenter);
    card->setChild(body);
    setAccessibleName(_item.name + QStringLiteral("，") + sizeLine());
}

QString ShareInTile::sizeLine() const
{
    // 1536 bytes received at 14:07 on 5 March give "2 KB · 03-05 14:07 收到"; without a receive time
    // the line ends after the size.
    return shareInSizeText(_item.size) + shareInReceivedSuffix(_item.receivedAt);
}

QCoro::Task<> ShareInTile::remove()
{
    state::ProviderContainer *container = state::findContainer(this);
    if (!container)
        co_return;
    // A copy, because the removal can make the page retire this tile before the toast names the
    // file.
    const ShareInItem item = _item;
    const ToastPlace place = toastPlaceOf(this);
    try {
        auto removing = container->read(shareInProvider.notifier()).removeIds({item.id});
        co_await std::move(removing);
        AppToast::show(place.get(), QStringLiteral("已移除「") + item.name + QStringLiteral("」"), {QStringLiteral("delete")});
    } catch (...) {
        failed(place.get());
    }
}

QCoro::Task<> ShareInTile::pickTask()
{
    const ShareInItem item = _item;
    if (attaching().contains(item.id))
        co_return;
    // The tile may be gone by the time the sheet closes, so self is tested before any member is
    // used again.
    QPointer<ShareInTile> self(this);
    state::ProviderContainer *container = state::findContainer(this);
    if (!container)
        co_return;
    auto picking = showTaskPickerSheet(this);
    const std::optional<Task> task = co_await std::move(picking);
    if (!task || !self)
        co_return;
    // Picked twice over two sheets: only the first attaches.
    if (attaching().contains(item.id))
        co_return;
    // No await lies between the check above and this insert, so of two picks that resume one after
    // the other just one gets through.
    attaching().insert(item.id);
    AttachingGuard guard {item.id};
    // The last use of the tile: from here on the coroutine works on locals, so it can finish after
    // the tile is destroyed. The container and the inbox must outlive it.
    const ToastPlace place = toastPlaceOf(this);
    ShareInController &inbox = container->read(shareInProvider.notifier());
    try {
        auto reading = readShareInBytes(item.path);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        // Tests for a result, not for content: an empty file that was read goes on to the import,
        // while a read without a result drops the inbox record here.
        if (!bytes) {
            auto removing = inbox.removeIds({item.id});
            co_await std::move(removing);
            AppToast::show(place.get(), QStringLiteral("暂存文件已丢失，已移除记录"), {QStringLiteral("warning_amber")});
            co_return;
        }
        const std::shared_ptr<ExternalAttachmentImporter> importer = container->read(externalAttachmentImporterProvider);
        ExternalDroppedFile file;
        file.name = item.name;
        file.bytes = *bytes;
        file.size = bytes->size();
        auto importing = importer->importFiles({file}, task->id);
        const ExternalImportOutcome outcome = co_await std::move(importing);
        // Nothing was attached, so the item stays in the inbox; the guard frees its id on return
        // and the user can try again, with the same task or another.
        if (outcome.imported == 0) {
            AppToast::show(place.get(), QStringLiteral("挂载失败（类型受限或超 20MB 上限）"), {QStringLiteral("warning_amber")});
            co_return;
        }
        // The task has the file now: the staged copy goes even when the tile has left the screen,
        // or it would stay to be attached a second time.
        auto removing = inbox.removeIds({item.id});
        co_await std::move(removing);
        AppToast::show(place.get(), QStringLiteral("已挂到「") + task->name + QStringLiteral("」"), {QStringLiteral("check_circle")});
    } catch (...) {
        failed(place.get());
    }
}

// ---- ShareInPage --------------------------------------------------------------------------------

ShareInPage::ShareInPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("share-in-page"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *scroll = pagecolumn::newScrollArea(QStringLiteral("share-in-scroll"));
    auto *content = new QWidget;
    _column = pagecolumn::addCentredColumn(content, 10);

    auto *top = pagecolumn::newBackTopBar(
        this, QStringLiteral("外来文件暂存区"), QStringLiteral("微信/系统分享进来的文件落在这里"));
    top->setObjectName(QStringLiteral("share-in-top-bar"));
    _column->addWidget(top);

    _empty = pagecolumn::newEmptyState(QStringLiteral("share-in-empty"), QStringLiteral("inbox"),
        QStringLiteral("暂无外来文件"), QStringLiteral("在微信里打开文件 →「用其他应用打开」→ Tolvane，文件就会出现在这里"),
        QMargins(24, 120, 24, 0), 10);
    _column->addWidget(_empty);

    auto *hint = new GlassContainer(GlassLevel::g1, 13, QMargins(12, 10, 12, 10), false);
    hint->setObjectName(QStringLiteral("share-in-hint"));
    {
        const QString text = QStringLiteral("文件保存在本机暂存区，可挂到任务附件；暂不挂载将留在这里待分配（卸载应用才会清除）");
        auto *t = label(text, {12, 500, 0, 1.45}, paletteRole(&AppPalette::textSecondary));
        t->setOverflow(AppText::Overflow::Wrap);
        hint->setChild(t);
        hint->setAccessibleName(text);
    }
    _hint = hint;
    _column->addWidget(_hint);

    // The tiles have a layout to themselves, so a tile's index here can match its item's index in
    // the list; showItems() relies on that.
    _tiles = new QVBoxLayout;
    _tiles->setContentsMargins(0, 0, 0, 0);
    _tiles->setSpacing(8);
    _column->addLayout(_tiles);
    _column->addStretch(1);
    scroll->setWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppPageBackground(scroll));
    showItems({});
}

void ShareInPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    bind();
}

// Called on show rather than from the constructor, when the page has parents through which a
// container can be found. If none is found, the next show tries again; once bound, later shows do
// nothing.
void ShareInPage::bind()
{
    if (_bound || !state::findContainer(this))
        return;
    _bound = true;
    _consumer.watch(shareInProvider, [this](const QList<ShareInItem> &items) { showItems(items); });
}

void ShareInPage::showItems(const QList<ShareInItem> &items)
{
    // Tiles are kept by id; only those that came or went are touched.
    QHash<QString, ShareInTile *> live;
    for (int i = 0; i < _tiles->count(); ++i)
        if (auto *tile = qobject_cast<ShareInTile *>(_tiles->itemAt(i)->widget()))
            live.insert(tile->item().id, tile);
    QSet<QString> wanted;
    for (const ShareInItem &item : items)
        wanted.insert(item.id);
    // A tile goes when its id has left the list, or when its item no longer equals the listed one,
    // as a tile does not update its own texts.
    for (auto it = live.begin(); it != live.end(); ++it)
        if (!wanted.contains(it.key()) || !items.contains(it.value()->item()))
            taskedit::retire(it.value());
    for (int i = 0; i < items.size(); ++i) {
        ShareInTile *tile = live.value(items[i].id);
        // The live map still holds the tiles retired above, so a changed item is turned away by
        // the comparison and a tile outside the layout by indexOf(). Because item() is read here,
        // retire() must not delete a tile at once.
        if (tile && tile->item() == items[i] && _tiles->indexOf(tile) >= 0) {
            if (_tiles->indexOf(tile) != i) {
                // Moves a kept tile into place: with tiles A, B, C and items C, A, B, tile C goes
                // from 2 to 0, after which A and B already stand at 1 and 2.
                _tiles->removeWidget(tile);
                _tiles->insertWidget(i, tile);
            }
            continue;
        }
        _tiles->insertWidget(i, new ShareInTile(items[i]));
    }
    _items = items;
    _empty->setVisible(items.isEmpty());
    _hint->setVisible(!items.isEmpty());
}
