/*
 * Shows the update state in the settings as two rows and runs the check that the user starts by
 * hand. The section copies the check state and the pre-download state into members when a watched
 * provider reports them, then rebuilds both rows from these copies. A tap on the check row goes
 * through manualCheck() to a coroutine that awaits the check and answers with a toast or the
 * update dialog. That coroutine can outlive the section, so it holds it by a guarded pointer and
 * tests this after a wait.
 */
#include "pages/settings/update_section.h"

#include "pages/route_names.h"
#include "core/update/version_label.h"
#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/components/section_header.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/settings_widgets.h"
#include "pages/settings/update_dialog.h"
#include "providers/update_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/package_info.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/state/provider_scope.h"
#include "platform/ui/navigator.h"
#include "providers/host_providers.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("[selfupdate]");

// A row of the section: a SettingRow's shape whose chevron hides while it cannot be tapped, and
// which can be highlighted with the accent and the "更新" chip.
class UpdateRow : public QWidget
{
public:
    // An untappable row is disabled as a whole, so Qt delivers no mouse events to it. The chip
    // exists only on a highlighted row; elsewhere _chip stays null, which the layout and paint
    // code test.
    UpdateRow(QString key, QString icon, QString title, QString value, bool tappable, bool highlighted, bool isLast,
        std::function<void()> onTap)
        : _icon(std::move(icon))
        , _title(std::move(title))
        , _value(std::move(value))
        , _tappable(tappable)
        , _highlighted(highlighted)
        , _isLast(isLast)
        , _onTap(std::move(onTap))
    {
        setObjectName(key);
        setAccessibleName(_title + QStringLiteral("，") + _value);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(SettingRow::kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setEnabled(tappable);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
        if (highlighted) {
            _chip = new PillButton(QStringLiteral("更新"), PillTone::primary, QStringLiteral("settings_update_prominent_chip"), this);
            _chip->setHeight(20);
            _chip->setTextSize(10.5);
            // The chip is a button, so without this it would take the click meant for the row
            // beneath it.
            _chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            _chip->resize(_chip->sizeHint());
        }
    }

    QString value() const { return _value; }
    bool highlighted() const { return _highlighted; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Counted from the right edge: 14 margin, 18 chevron, 4 gap, then the chip. In a row 360
        // wide the chip ends at x = 324.
        if (_chip)
            _chip->move(width() - 14 - 18 - 4 - _chip->width(), (height() - _chip->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = PaletteContextExt::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_highlighted)
            p.fillRect(rect(), withOpacity(palette.primary, 0.10));
        const QColor tint = _highlighted ? palette.warning : (_icon == QStringLiteral("history") ? palette.primary : palette.success);
        const QRectF tile(14, (height() - SettingRow::kTileSize) / 2.0, SettingRow::kTileSize, SettingRow::kTileSize);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tint, 0.14));
        p.drawRoundedRect(tile, 8, 8);
        MaterialIcons::paint(p, _icon, tile, 16, tint);
        double right = width() - 14;
        if (_tappable) {
            MaterialIcons::paint(p, QStringLiteral("chevron_right"), QRectF(right - 18, 0, 18, height()), 18,
                palette.textTertiary);
        }
        // The chevron's 18 plus a gap of 4, taken off even when no chevron is drawn, so the value
        // does not jump sideways while a check runs.
        right -= 22;
        if (_chip)
            right = _chip->x() - 6;
        const double left = tile.right() + 12;
        p.setFont(TextStyleSpec {14, 600}.font());
        p.setPen(palette.textPrimary);
        p.drawText(QRectF(left, 0, right - left, height()), Qt::AlignLeft | Qt::AlignVCenter, _title);
        p.setFont(TextStyleSpec {12, _highlighted ? 700 : 400}.font());
        p.setPen(_highlighted ? palette.primary : palette.textTertiary);
        const double titleWidth = QFontMetricsF(TextStyleSpec {14, 600}.font()).horizontalAdvance(_title);
        // Title and value share one rectangle, so the value is cut to what the title leaves, less
        // a gap of 12. With 250 between left and right and a title of 60, the value gets 178; a
        // negative rest counts as 0.
        const QString shown = QFontMetricsF(p.font()).elidedText(
            _value, Qt::ElideRight, std::max(0.0, right - left - titleWidth - 12));
        p.drawText(QRectF(left, 0, right - left, height()), Qt::AlignRight | Qt::AlignVCenter, shown);
        if (!_isLast)
            p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The tap can change the check state, which makes the section rebuild its rows, this
            // one included. The local copy keeps the callback alive through the call even if the
            // row goes away.
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    QString _icon;
    QString _title;
    QString _value;
    bool _tappable;
    bool _highlighted;
    bool _isLast;
    std::function<void()> _onTap;
    PillButton *_chip = nullptr;
};

// A missing source and a failed reading end alike: info stays empty and versionLabel() decides
// what to show, so a failed reading does not reach the caller as an exception.
QCoro::Task<QString> currentVersionLabel(state::ProviderContainer *scope)
{
    const ui::EngineContext host = scope->read(engineContextProvider);
    plugins::PackageInfoSource *source = host.plugins ? host.plugins->find<plugins::PackageInfoSource>() : nullptr;
    std::optional<plugins::PackageInfo> info;
    try {
        if (source) {
            auto reading = source->packageInfo();
            info = co_await reading;
        }
    } catch (...) {
    }
    co_return versionLabel(info);
}

QCoro::Task<> runManualCheck(QPointer<QWidget> section)
{
    state::ProviderContainer *scope = section ? state::findContainer(section) : nullptr;
    if (!scope)
        co_return;
    UpdateCheckController &check = scope->read(updateCheckProvider.notifier());
    auto checking = check.checkNow(scope->read(appUpdaterProvider));
    const UpdateCheckPhase phase = co_await checking;
    // The user may have left the settings during the check. The scope was found through the
    // section, so nothing below may run once the section is gone.
    if (!section)
        co_return;
    switch (phase) {
    case UpdateCheckPhase::upToDate: {
        auto labelling = currentVersionLabel(scope);
        const QString label = co_await labelling;
        if (section)
            AppToast::show(section, QStringLiteral("已是最新版本 v") + label, ToastOptions {QStringLiteral("system_update")});
        break;
    }
    case UpdateCheckPhase::available: {
        // The check returns only the phase; the manifest is read from the provider afterwards, and
        // no dialog opens if it is empty.
        const std::optional<UpdateManifest> manifest = scope->read(updateCheckProvider).manifest;
        if (manifest) {
            auto showing = showUpdateDialog(section, *manifest);
            co_await showing;
        }
        break;
    }
    default:
        AppToast::show(section, QStringLiteral("检查失败，请检查网络后重试"), ToastOptions {QStringLiteral("system_update")});
        break;
    }
}

} // namespace

QString updateRowValue(const UpdateCheckState &check, const PredownloadState &download)
{
    switch (check.phase) {
    case UpdateCheckPhase::checking:
        return QStringLiteral("正在检查…");
    case UpdateCheckPhase::available: {
        QString value = QStringLiteral("发现新版 v") + (check.manifest ? check.manifest->version : QString());
        if (check.manifest && download.manifest && download.manifest->build == check.manifest->build) {
            switch (download.phase) {
            case PredownloadPhase::downloading: {
                const std::optional<double> progress = download.progress();
                value += progress ? QStringLiteral(" · ") + QString::number(std::lround(*progress * 100)) + QStringLiteral("%")
                                  : QStringLiteral(" · 准备中");
                break;
            }
            case PredownloadPhase::ready:
                value += QStringLiteral(" · 已就绪");
                break;
            case PredownloadPhase::failed:
                value += QStringLiteral(" · 预下载失败");
                break;
            case PredownloadPhase::idle:
                break;
            }
        }
        return value;
    }
    default:
        return QString();
    }
}

UpdateSection::UpdateSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("update-section"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionHeader(QStringLiteral("版本与更新")));
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(settingsCard({body}, QStringLiteral("update-section-card")));
    render();
}

bool UpdateSection::event(QEvent *event)
{
    // The scope depends on where the widget sits and may not be found at construction. Each parent
    // change or show tries again until it is; _bound then keeps the watches from being registered
    // twice.
    if (!_bound && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        && state::findContainer(this)) {
        _bound = true;
        _consumer.watch(updateCheckProvider, [this](const UpdateCheckState &s) {
            _check = s;
            render();
        });
        _consumer.watch(predownloadProvider, [this](const PredownloadState &s) {
            _download = s;
            render();
        });
    }
    return QWidget::event(event);
}

// Replaces both rows instead of updating them, because an UpdateRow takes its text and flags only
// in its constructor. No pointer to a row may be kept across this call.
void UpdateSection::render()
{
    clearLayout(_rows);
    const bool checking = _check.phase == UpdateCheckPhase::checking;
    _rows->addWidget(new UpdateRow(QStringLiteral("settings_check_update_row"), QStringLiteral("system_update"),
        QStringLiteral("检查更新"), updateRowValue(_check, _download), !checking, _check.showsNotice(), false,
        [this] { manualCheck(); }));
    _rows->addWidget(new UpdateRow(QStringLiteral("settings_changelog_row"), QStringLiteral("history"),
        QStringLiteral("版本更新记录"), QStringLiteral("v2.2.47 起"), true, false, true, [this] {
            if (auto *nav = ui::Navigator::of(this))
                async::spawn(nav->pushNamed(routes::changelog), kTag);
        }));
}

void UpdateSection::manualCheck()
{
    // _check follows the provider, so a call that arrives during a check starts no second one.
    if (_check.phase == UpdateCheckPhase::checking)
        return;
    async::spawn(runManualCheck(QPointer<QWidget>(this)), kTag);
}
