/*
 * Shows the downloaded installer packages as a settings card and deletes one or all of them. A
 * worker thread runs the service's scan, the result lands in _result on the UI thread, and
 * render() rebuilds the rows from _result, _loading, _busy and _appVersion, so a change to one of
 * those needs a render() to be seen. Deleting follows one path: set _busy, render, delete on a
 * worker thread, clear _busy, show a toast, render, scan again. The section can be destroyed while
 * a coroutine waits, so members are used after such a wait only once a QPointer has been checked.
 */
#include "pages/settings/pkg_space_section.h"

#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/dialog_service.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

// Awaitables are named before they are awaited: GCC 12 mishandles temporaries inside a co_await.

namespace {

const QString kTag = QStringLiteral("[pkg-space]");

// The small "未完成" chip after the name of a download that has not finished.
class PartialChip : public QWidget
{
public:
    // The fixed width is the text's own width plus 10, which leaves 5 px on each side once
    // paintEvent centres it. Both places must use the same font, or the text no longer fits the
    // chip.
    PartialChip()
    {
        setObjectName(QStringLiteral("pkg-space-partial-chip"));
        const QFontMetrics m(TextStyleSpec {9.5, 600}.font());
        setFixedSize(m.horizontalAdvance(text()) + 10, 16);
    }
    static QString text() { return QStringLiteral("未完成"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(palette.warning, 0.16));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        p.setPen(palette.warning);
        p.setFont(TextStyleSpec {9.5, 600}.font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The close icon that deletes one package.
class DeleteButton : public QAbstractButton
{
public:
    DeleteButton()
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("删除此安装包"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(palette.textPrimary, 0.08));
            // The pressed highlight is a circle 28 px across, inset by 2 px on each side of the 32
            // px button.
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        if (!isEnabled())
            p.setOpacity(0.4);
        MaterialIcons::paint(p, QStringLiteral("close"), QRectF(rect()), 18, palette.textTertiary);
    }
};

// One package: its name (with the chip when partial) over its version, size and date, and the
// delete button. Only the button takes taps.
class PkgTile : public QWidget
{
public:
    // The busy flag is read only here, to enable or disable the delete button. A tile that already
    // exists doesn't follow later changes, so the section builds new tiles when _busy changes.
    PkgTile(const InstallerPkg &pkg, bool busy, std::function<void()> onDelete)
    {
        setObjectName(QStringLiteral("pkg-space-item-") + pkg.fileName);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(SettingRow::kHeight);

        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the content off the last pixel row, where paintEvent draws
        // the hairline.
        row->setContentsMargins(14, 0, 6, 1);
        row->setSpacing(12);
        auto *icon = new IconTile;
        row->addWidget(icon, 0, Qt::AlignVCenter);

        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        auto *nameLine = new QHBoxLayout;
        nameLine->setSpacing(6);
        auto *name = new AppText(pkg.fileName, {13, 600}, paletteRole(&AppPalette::textPrimary));
        name->setObjectName(QStringLiteral("pkg-space-name"));
        name->setOverflow(AppText::Overflow::Ellipsis);
        // As wide as the name needs and narrower when short of room, so the chip follows it.
        name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        // An explicit minimum takes the place of the label's own minimum size hint, so a long file
        // name can shrink and be elided instead of pushing the chip and the delete button out.
        name->setMinimumWidth(20);
        nameLine->addWidget(name);
        if (pkg.isPartial)
            nameLine->addWidget(new PartialChip, 0, Qt::AlignVCenter);
        nameLine->addStretch(1);
        column->addLayout(nameLine);
        auto *meta = new AppText(metaLine(pkg), {11, 400}, paletteRole(&AppPalette::textTertiary));
        meta->setObjectName(QStringLiteral("pkg-space-meta"));
        meta->setOverflow(AppText::Overflow::Ellipsis);
        // Ignored makes the layout disregard this text's preferred width: the line takes whatever
        // the column gets and elides the rest, and a long one cannot widen the card.
        meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(meta);
        row->addLayout(column, 1);

        auto *remove = new DeleteButton;
        remove->setObjectName(QStringLiteral("pkg-space-delete-") + pkg.fileName);
        remove->setEnabled(!busy);
        // The button is the context object, so the connection and the callback it holds go away
        // with the button.
        QObject::connect(remove, &QAbstractButton::clicked, remove, [onDelete = std::move(onDelete)] { onDelete(); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }

    static QString metaLine(const InstallerPkg &pkg)
    {
        return pkg.versionLabel() + QStringLiteral(" · ") + formatBytes(pkg.bytes) + QStringLiteral(" · ")
            + pkg.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Drawn under every tile without a test for the last one, because render() always places
        // more rows below the tiles.
        p.fillRect(QRect(0, height() - 1, width(), 1), PaletteContextExt::palette(this).hairline);
    }

private:
    class IconTile : public QWidget
    {
    public:
        IconTile() { setFixedSize(SettingRow::kTileSize, SettingRow::kTileSize); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const QColor tint = PaletteContextExt::palette(this).neutral;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(tint, 0.14));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
            MaterialIcons::paint(p, QStringLiteral("archive"), QRectF(rect()), 16, tint);
        }
    };
};

// Takes a widget out of the card now and deletes it later: the tap that led here may still be
// running inside it.
void retire(QWidget *w)
{
    // Detaching at once matters as well as deleting later: the replacement row carries the same
    // object name, and a lookup among the section's children would otherwise still meet the old
    // one until the event loop deletes it.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

} // namespace

PkgSpaceSection::PkgSpaceSection(PkgSpaceService service, QWidget *parent)
    : QWidget(parent)
    , _service(std::move(service))
{
    setObjectName(QStringLiteral("pkg-space-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("存储空间")));

    _card = new GlassContainer(GlassLevel::g1, 16, QMargins(0, 0, 0, 0), false);
    _card->setObjectName(QStringLiteral("pkg-space-card"));
    _body = new QWidget;
    _body->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(_body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _card->setChild(_body);
    column->addWidget(_card);
    column->addStretch(1);

    // Draws the card before any result exists: the cache row reads "统计中…" and the clean-all row is
    // disabled until the first scan lands.
    render();
    auto first = rescan();
    async::spawn(std::move(first), kTag);
}

// Runs each time the section is shown, so a version watch that found no container earlier gets
// another chance here.
void PkgSpaceSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchVersion();
    // The tints come from the palette of the place the section now stands in.
    render();
}

bool PkgSpaceSection::event(QEvent *event)
{
    // SettingRow keeps the colour it was given when built, so a plain repaint would show the old
    // theme's tints; the rows have to be made anew.
    if (isThemeChangeEvent(event))
        render();
    return QWidget::event(event);
}

void PkgSpaceSection::watchVersion()
{
    // The container lies above the section, so it is known only once the section is in the tree.
    if (_versionBound || !state::findContainer(this))
        return;
    // Set once and never cleared here, so that repeated shows don't add a second watch. While no
    // container is found it stays false.
    _versionBound = true;
    _consumer.watch(packageInfoProvider, [this](const state::AsyncValue<plugins::PackageInfo> &info) {
        // While the provider has no value, the version is cleared, not kept, and versionValue()
        // falls back to the package's label.
        _appVersion = info.hasValue() ? std::optional<QString>(info.value().version) : std::nullopt;
        render();
    });
}

// Each scan takes the next number and only the holder of the latest may store its result. If scan
// 1 is still running when scan 2 starts, _scanSeq is 2 and scan 1 is dropped whether it ends first
// or last. The old rows stay on screen until the latest scan replaces them.
QCoro::Task<> PkgSpaceSection::rescan()
{
    QPointer<PkgSpaceSection> self(this);
    const quint64 seq = ++_scanSeq;
    // The worker gets its own copy of the service, so it never reaches into the section, which may
    // be destroyed while the scan runs.
    const PkgSpaceService service = _service;
    auto future = QtConcurrent::run([service] { return service.scan(); });
    const PkgScanResult scanned = co_await future;
    // A later scan has the newer word; a section that is gone has nobody to show it to.
    if (!self || seq != _scanSeq)
        co_return;
    _result = scanned;
    _loading = false;
    render();
}

// Resolves to the count the service reports. After the wait it touches only locals, so it can
// finish after the section is gone; the callers check for that before they use members.
QCoro::Task<int> PkgSpaceSection::deleteOffThread(QStringList paths)
{
    const PkgSpaceService service = _service;
    auto future = QtConcurrent::run([service, paths] { return service.deleteFiles(paths); });
    const int deleted = co_await future;
    co_return deleted;
}

// The package is taken by value because the render() below retires the tile whose callback
// supplied it, and the name is still needed for the toast after the wait.
QCoro::Task<> PkgSpaceSection::deleteOne(InstallerPkg pkg)
{
    if (_busy)
        co_return;
    QPointer<PkgSpaceSection> self(this);
    // Set before the first wait and on the UI thread, so a second tap finds it true and returns.
    // The render() that follows disables the delete buttons.
    _busy = true;
    render();
    auto deleting = deleteOffThread(QStringList {pkg.path});
    const int deleted = co_await deleting;
    if (!self)
        co_return;
    _busy = false;
    const QString message = deleted == 0 ? QStringLiteral("删除失败（文件可能已被移除）")
                                         : QStringLiteral("已删除 ") + pkg.fileName;
    AppToast::show(this, message, ToastOptions {QStringLiteral("delete")});
    // Enables the buttons again right away. The list still comes from the old _result until the
    // scan below replaces it.
    render();
    auto again = rescan();
    co_await again;
}

// Asks first, then deletes exactly the packages that the question counted. Nothing happens when a
// deletion is running, when no scan has finished, when the list is empty, or when no dialog
// service is found.
QCoro::Task<> PkgSpaceSection::deleteAll()
{
    if (_busy || !_result || _result->isEmpty())
        co_return;
    ui::DialogService *dialogs = ui::dialogServiceFor(this);
    if (!dialogs)
        co_return;
    QPointer<PkgSpaceSection> self(this);
    // A copy, because a scan may replace _result while the dialog is open; the message, the paths
    // and the freed size must all describe the same list.
    const PkgScanResult listed = *_result;

    ui::ConfirmRequest request;
    request.title = QStringLiteral("清理全部安装包");
    request.message = QStringLiteral("将删除 ") + QString::number(listed.packages.size())
        + QStringLiteral(" 个安装包文件（共 ") + formatBytes(listed.totalBytes) + QStringLiteral("）。\n\n")
        + QStringLiteral("仅删除下载的安装包缓存（需要时可重新下载），不影响任何任务数据。");
    request.confirmText = QStringLiteral("删除");
    request.cancelText = QStringLiteral("取消");
    request.destructive = true;
    request.confirmKey = QStringLiteral("pkg-space-confirm-delete");
    auto asking = dialogs->confirm(request);
    const bool confirmed = co_await asking;
    // _busy is checked again because it isn't set while the dialog is open, so a single deletion
    // may have started in the meantime. Cancelling leaves no state to undo.
    if (!confirmed || !self || _busy)
        co_return;

    _busy = true;
    render();
    QStringList paths;
    for (const InstallerPkg &pkg : listed.packages)
        paths.append(pkg.path);
    auto deleting = deleteOffThread(paths);
    const int deleted = co_await deleting;
    if (!self)
        co_return;
    _busy = false;
    // The size of everything listed, even when some of it could not be deleted.
    AppToast::show(this,
        QStringLiteral("已清理 ") + QString::number(deleted) + QStringLiteral(" 个安装包，释放 ")
            + formatBytes(listed.totalBytes),
        ToastOptions {QStringLiteral("cleaning_services")});
    render();
    auto again = rescan();
    co_await again;
}

// Unfinished downloads are in the list too, so they count towards both the size and the number of
// files.
QString PkgSpaceSection::cacheValue() const
{
    if (_loading || !_result)
        return QStringLiteral("统计中…");
    if (_result->isEmpty())
        return QStringLiteral("无安装包缓存");
    return formatBytes(_result->totalBytes) + QStringLiteral(" · ") + QString::number(_result->packages.size())
        + QStringLiteral(" 个文件");
}

// Takes the first package that isn't partial, so the label is the newest one only as long as the
// scan lists newest first. With app version "1.4.0" the row reads "v1.4.0", followed by " · 包源 "
// and the package's label if a complete package exists. Without an app version it shows that label
// alone, or "—" when there is none.
QString PkgSpaceSection::versionValue() const
{
    const InstallerPkg *newestComplete = nullptr;
    if (_result) {
        for (const InstallerPkg &pkg : _result->packages) {
            if (!pkg.isPartial) {
                newestComplete = &pkg;
                break;
            }
        }
    }
    if (_appVersion && !_appVersion->isEmpty()) {
        QString value = QStringLiteral("v") + *_appVersion;
        if (newestComplete)
            value += QStringLiteral(" · 包源 ") + newestComplete->versionLabel();
        return value;
    }
    return newestComplete ? newestComplete->versionLabel() : QStringLiteral("—");
}

// Throws away all rows and builds them again, so it may be called at any time on the UI thread,
// even from a tap inside one of the rows.
void PkgSpaceSection::render()
{
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            retire(w);
        // takeAt() hands over the layout item but not the widget, so the two are released
        // separately. The closing stretch is an item without a widget.
        delete item;
    }
    const AppPalette &palette = PaletteContextExt::palette(this);
    const bool none = _result && _result->isEmpty();

    _rows->addWidget(new SettingRow({QStringLiteral("storage"), palette.primary, QStringLiteral("应用缓存（安装包）"),
        cacheValue(), false, {}, QStringLiteral("pkg-space-cache")}));

    if (_result) {
        for (const InstallerPkg &pkg : _result->packages) {
            // The callback holds its own copy of the package, since _result may be replaced while
            // the tile is still on screen. A click handler cannot wait, so the coroutine is
            // spawned.
            _rows->addWidget(new PkgTile(pkg, _busy, [this, pkg] {
                auto task = deleteOne(pkg);
                async::spawn(std::move(task), kTag);
            }));
        }
    }
    if (none && !_loading) {
        _rows->addWidget(new SettingRow({QStringLiteral("check_circle"), palette.success,
            QStringLiteral("暂无下载的安装包"), QStringLiteral("空间清爽"), false, {},
            QStringLiteral("pkg-space-empty")}));
    }
    _rows->addWidget(new SettingRow({QStringLiteral("new_releases"), palette.primary, QStringLiteral("当前版本"),
        versionValue(), false, {}, QStringLiteral("pkg-space-version")}));

    const bool cleanable = _result && !_result->isEmpty();
    // The row is marked as last, which makes SettingRow leave out its hairline. It shows "清理中…"
    // during either kind of deletion.
    auto *cleanAll = new SettingRow({QStringLiteral("delete_sweep"), palette.danger,
        _busy ? QStringLiteral("清理中…") : QStringLiteral("清理全部安装包"),
        cleanable ? QStringLiteral("释放 ") + formatBytes(_result->totalBytes) : QStringLiteral("无可清理"), true,
        [this] {
            auto task = deleteAll();
            async::spawn(std::move(task), kTag);
        },
        QStringLiteral("pkg-space-clean-all")});
    // Depends on the list alone, not on _busy: a tap during a deletion still arrives and is turned
    // away at the top of deleteAll().
    cleanAll->setEnabled(cleanable);
    _rows->addWidget(cleanAll);
    _rows->addStretch(1);
}
