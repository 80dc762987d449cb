/*
 * Paints a fixed-height settings row with a switch and ties both to one boolean preference. A
 * click on the switch and a tap elsewhere on the row both end in toggleTo, which starts the write
 * and then calls rebuild to read the preference back into _value, the switch and the accessible
 * name. _value is just the copy from the last rebuild, so a change made elsewhere appears at the
 * next show or parent change.
 */
#include "pages/settings/duty_row.h"

#include "design_system/app_toast.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/settings/setting_row.h"
#include "providers/core_providers.h"

#include "platform/async/spawn.h"
#include "platform/plugins/preferences_store.h"
#include "platform/state/provider_scope.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

RowSwitch::RowSwitch(QColor tint, QString key, QWidget *parent)
    : QAbstractButton(parent)
    , _tint(std::move(tint))
{
    setObjectName(key);
    setCheckable(true);
    setAccessibleName(QStringLiteral("值班带班"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 24);
}

void RowSwitch::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? _tint : withOpacity(palette.textTertiary, 0.35));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // In the fixed 40 × 24 size the track spans x 1 to 39 and is 20 high, so the knob is 16 wide
    // with a gap of 2 on its sides: it starts at 3 when off and at 39 - 2 - 16 = 21 when on.
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

DutyRow::DutyRow(QColor color, QWidget *parent)
    : QWidget(parent)
    , _color(std::move(color))
    , _switch(new RowSwitch(_color, QStringLiteral("duty_enabled_switch"), this))
{
    setObjectName(QStringLiteral("duty-row"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(SettingRow::kHeight);
    setCursor(Qt::PointingHandCursor);
    // The switch reports the value it moved to; a tap on the row the opposite of what was read.
    connect(_switch, &QAbstractButton::clicked, this, [this](bool checked) { toggleTo(checked); });
    rebuild();
}

bool DutyRow::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        rebuild();
    // The switch sits in no layout, so each resize has to place it; paintEvent reads its x to know
    // where the text must end.
    if (event->type() == QEvent::Resize)
        _switch->move(width() - 14 - _switch->width(), (height() - _switch->height()) / 2);
    return QWidget::event(event);
}

void DutyRow::rebuild()
{
    state::ProviderContainer *scope = state::findContainer(this);
    plugins::PreferencesStore *prefs = scope ? scope->read(prefsProvider) : nullptr;
    // A key that was never stored counts as off, and so does a row that finds no container.
    _value = prefs ? prefs->getBool(QString::fromLatin1(kPrefKey)).value_or(false) : false;
    // setChecked does not emit clicked, so showing the stored value cannot lead back into toggleTo
    // and write again.
    _switch->setChecked(_value);
    setAccessibleName(QStringLiteral("值班带班，") + (_value ? QStringLiteral("开 · 日历可录值班") : QStringLiteral("关")));
    update();
}

void DutyRow::toggleTo(bool value)
{
    state::ProviderContainer *scope = state::findContainer(this);
    if (!scope)
        return;
    plugins::PreferencesStore *prefs = scope->read(prefsProvider);
    // Started, not awaited: the store holds the new value at once.
    async::spawn(prefs->setBool(QString::fromLatin1(kPrefKey), value), QStringLiteral("[settings]"));
    rebuild();
    AppToast::show(this, value ? QStringLiteral("已开启：日历快录可录值班") : QStringLiteral("已关闭值班带班"),
        ToastOptions {QStringLiteral("shield")});
}

// The switch takes the clicks on itself, so one tap never toggles twice. A release outside the row
// changes nothing.
void DutyRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggleTo(!_value);
}

void DutyRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = PaletteContextExt::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(14, (height() - SettingRow::kTileSize) / 2.0, SettingRow::kTileSize, SettingRow::kTileSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(_color, 0.14));
    p.drawRoundedRect(tile, 8, 8);
    MaterialIcons::paint(p, QStringLiteral("shield"), tile, 16, _color);
    const double left = tile.right() + 12;
    // At a row width of 360 the switch starts at 306 and the text ends at 298. Title and value
    // share this one area, aligned to opposite sides.
    const double right = _switch->x() - 8;
    p.setFont(TextStyleSpec {14, 600}.font());
    p.setPen(palette.textPrimary);
    p.drawText(QRectF(left, 0, right - left, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("值班带班"));
    p.setFont(TextStyleSpec {12, 400}.font());
    p.setPen(palette.textTertiary);
    p.drawText(QRectF(left, 0, right - left, height()), Qt::AlignRight | Qt::AlignVCenter,
        _value ? QStringLiteral("开 · 日历可录值班") : QStringLiteral("关"));
}
