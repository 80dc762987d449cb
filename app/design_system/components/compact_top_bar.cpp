/*
 * Lays out a single row: brand mark, title over subtitle, and optional round buttons on either
 * side. The options decide in the constructor which buttons exist, and the setters here change
 * only the two texts, keeping the stored options in step with the labels. One helper builds the
 * buttons, each a glass container with a painted icon as its child.
 */
#include "design_system/components/compact_top_bar.h"
#include "design_system/components/box_shadow_painter.h"

#include "design_system/components/app_text.h"
#include "design_system/components/brand_mark.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kGap = 7;

class IconGlyph : public QWidget
{
public:
    IconGlyph(QString icon, double size, QWidget *parent = nullptr)
        : QWidget(parent)
        , _icon(std::move(icon))
        , _size(size)
    {
        // Lets presses go to the glass button beneath instead of stopping at the icon that covers
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        MaterialIcons::paint(p, _icon, QRectF(rect()), _size, PaletteContextExt::palette(this).textSecondary);
    }

private:
    QString _icon;
    double _size;
};

// A 30 × 30 round glass button with a centred icon; without a handler it takes no taps.
GlassContainer *roundButton(
    const QString &icon, double iconSize, std::function<void()> onTap, const QString &key, const QString &label)
{
    // The 15 is half of the 30 pixel side set below, which makes the button round; change the two
    // together.
    auto *btn = new GlassContainer(GlassLevel::g2, 15, QMargins(), false);
    btn->setFixedCardSize(30, 30);
    btn->setChild(new IconGlyph(icon, iconSize));
    btn->setOnTap(std::move(onTap));
    btn->setObjectName(key);
    btn->setAccessibleName(label);
    return btn;
}

} // namespace

CompactTopBar::CompactTopBar(CompactTopBarOptions options, QWidget *parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    // A QWidget subclass does not count as see-through by itself. Without the mark, the brand
    // mark's shadow could not climb past the bar and would be cut at its edges when it does not
    // fit.
    markSeeThrough(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 10);
    row->setSpacing(0);

    // The back and close buttons exist only when they have a handler, whereas search and add
    // follow their own flags and can appear without one.
    if (_options.onBack) {
        row->addWidget(
            roundButton(QStringLiteral("arrow_back_ios_new"), 12, _options.onBack, QStringLiteral("topbar-back-btn"),
            QStringLiteral("返回")));
        row->addSpacing(kGap);
    }
    row->addWidget(new BrandMark(BrandMarkSize::s30));
    row->addSpacing(kGap);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    _title = new AppText(_options.title, {_options.titleSize.value_or(14.5), 800, 0.2},
        [](const AppPalette &p) { return p.textPrimary; });
    _title->setObjectName(QStringLiteral("topbar-title"));
    column->addWidget(_title);
    _subtitle = new AppText(_options.subtitle, {9.5, 400, 0.3}, [](const AppPalette &p) { return p.textTertiary; });
    _subtitle->setObjectName(QStringLiteral("topbar-subtitle"));
    _subtitle->setVisible(!_options.subtitle.isEmpty());
    column->addWidget(_subtitle);
    // The stretch of 1 gives the texts the spare width, which pushes the buttons after them to the
    // right edge.
    row->addLayout(column, 1);

    // Each optional button brings its own gap, so an absent one leaves no empty space.
    if (_options.showSearch) {
        row->addSpacing(kGap);
        row->addWidget(
            roundButton(QStringLiteral("search"), 13, _options.onSearch, QStringLiteral("topbar-search-btn"),
            QStringLiteral("搜索")));
    }
    if (_options.showAdd) {
        row->addSpacing(kGap);
        row->addWidget(roundButton(
            QStringLiteral("add"), 15, _options.onAdd, QStringLiteral("topbar-plus-btn"), _options.addLabel));
    }
    if (_options.onClose) {
        row->addSpacing(kGap);
        row->addWidget(roundButton(
            QStringLiteral("close"), 14, _options.onClose, QStringLiteral("topbar_close_btn"), QStringLiteral("关闭")));
    }
}

void CompactTopBar::setTitle(const QString &title)
{
    _options.title = title;
    _title->setText(title);
}

void CompactTopBar::setSubtitle(const QString &subtitle)
{
    _options.subtitle = subtitle;
    _subtitle->setText(subtitle);
    // A hidden label takes no room in the column, so clearing the subtitle also removes its line
    // and the spacing above it.
    _subtitle->setVisible(!subtitle.isEmpty());
}
