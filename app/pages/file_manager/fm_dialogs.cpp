/*
 * Places and shows the pointer menu and builds the common parts of the dialogs. showContextMenu
 * asks fmContextMenuRect for a place, fills a card with one CtxEntry per item and waits for the
 * route to close; an entry closes it with its own value, and that string travels back as the
 * result. makeDialogFrame returns a card with its title set and its body and button row still
 * empty, for the caller to fill and connect. The button helpers only style a pill and give it its
 * object name, so what a click does is up to the caller.
 */
#include "pages/file_manager/fm_dialogs.h"

#include "design_system/app_fonts.h"
#include "design_system/glass_container.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>

namespace fm {

// Each axis is first flipped, then clamped. With 7 entries, a width of 220, a 1000 × 700 window
// and the pointer at (900, 500), the height is 7 × 48 + 16 = 352; 900 + 220 passes 1000, so left
// becomes 680, and 500 + 352 passes 700, so top becomes 148. Both already fit, so the clamp leaves
// them.
QRect fmContextMenuRect(QPoint pos, QSize window, int entries, int menuW)
{
    const int w = menuW;
    const int h = entries * 48 + 16;
    const int W = window.width();
    const int H = window.height();
    // Bounds below 0 count as 0, so a window smaller than the menu starts it at its edge.
    int left = pos.x();
    if (left + w > W)
        left = pos.x() - w;
    // The outer max wins over the inner min. In a window 250 wide, a menu of 200 with the pointer
    // at 100 flips to -100 and ends at 0.
    left = std::max(0, std::min(left, W - w));
    int top = pos.y();
    if (top + h > H)
        top = pos.y() - h;
    top = std::max(0, std::min(top, H - h));
    return QRect(left, top, w, h);
}

namespace {

// One entry, 38 high: the icon (15) and, 9 further, the semi-bold label.
class CtxEntry : public QAbstractButton
{
public:
    CtxEntry(CtxItem item, QWidget *parent)
        : QAbstractButton(parent)
        , _item(std::move(item))
    {
        setObjectName(QStringLiteral("fm-ctx-") + _item.value);
        setText(_item.label);
        setAccessibleName(_item.label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
        // Makes Qt repaint the entry when the pointer enters or leaves, which the underMouse test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }
    QColor labelColor() const
    {
        const AppPalette &p = PaletteContextExt::palette(this);
        return _item.color ? _item.color(p) : p.textPrimary;
    }
    QSize sizeHint() const override { return {160, 38}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &pal = PaletteContextExt::palette(this);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(pal.primary, 0.08));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 8, 8);
        }
        // Without a colour of its own the icon takes the secondary text colour, while labelColor
        // falls back to the primary one.
        const QColor iconColor = _item.color ? _item.color(pal) : pal.textSecondary;
        MaterialIcons::paint(p, _item.icon, QRectF(12, (height() - 15) / 2.0, 15, 15), 15, iconColor);
        p.setFont(appfonts::textFont(12.5, 600));
        p.setPen(labelColor());
        p.drawText(QRectF(12 + 15 + 9, 0, width() - 36 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, _item.label);
    }

private:
    CtxItem _item;
};

} // namespace

QCoro::Task<std::optional<QString>> showContextMenu(
    QWidget *context, QString name, QPoint globalPos, QList<CtxItem> items, int menuW)
{
    // context is a plain pointer and is used only before the co_await below; code after it must
    // not touch the widget, which may be gone by then.
    ui::DialogService *dialogs = ui::dialogServiceFor(context);
    ui::Navigator *nav = ui::Navigator::of(context);
    if (!dialogs)
        co_return std::nullopt;
    ui::DialogOptions options;
    options.modal.barrierColor = QColor(0, 0, 0, 0);
    options.insets = QMargins(0, 0, 0, 0);
    options.maxWidth = menuW;
    // Without a navigator there is no window to measure against, so the anchor stays unset.
    if (nav) {
        const QRect anchor = fmContextMenuRect(nav->mapFromGlobal(globalPos), nav->size(), int(items.size()), menuW);
        options.anchor = anchor.topLeft();
    }
    auto shown = dialogs->showDialog(name, [items, menuW, name] {
        auto *card = new GlassContainer(GlassLevel::g3, 12, QMargins(4, 6, 4, 6), false);
        card->setObjectName(name + QStringLiteral("-card"));
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (const CtxItem &item : items) {
            auto *entry = new CtxEntry(item, inner);
            const QString value = item.value;
            QObject::connect(entry, &QAbstractButton::clicked, entry,
                [entry, value] { ui::closeEnclosingRoute(entry, value); });
            col->addWidget(entry);
        }
        card->setChild(inner);
        card->setMinimumWidth(menuW);
        card->setFixedWidth(menuW);
        return card;
    }, options);
    const QVariant r = co_await std::move(shown);
    // An entry closes the route with a string, so any other type means that nothing was picked.
    if (r.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return r.toString();
}

namespace {

class DialogCard : public GlassContainer
{
public:
    using GlassContainer::GlassContainer;
};

} // namespace

DialogFrame makeDialogFrame(const QString &title, int width)
{
    DialogFrame f;
    auto *card = new DialogCard(GlassLevel::g3, 18, QMargins(20, 18, 20, 16), true);
    // width is that of the content; the side margins of 20 each are added here, so 340 gives a
    // card of 380.
    card->setFixedWidth(width + 40);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *t = label(title, TextStyleSpec {16, 700}, paletteRole(&AppPalette::textPrimary));
    t->setObjectName(QStringLiteral("fm-dialog-title"));
    col->addWidget(t);
    auto *body = new QVBoxLayout;
    body->setSpacing(8);
    col->addLayout(body);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes buttons added later to the right; one inserted at index 0 lands
    // before it, at the left end.
    buttons->addStretch(1);
    col->addLayout(buttons);
    card->setChild(inner);
    f.card = card;
    f.body = body;
    f.buttons = buttons;
    return f;
}

FmPill *makeTextButton(const QString &text, const QString &key)
{
    FmPill::Look look;
    look.fg = paletteRole(&AppPalette::textSecondary);
    look.fontSize = 13;
    look.weight = 600;
    look.height = 34;
    look.padX = 14;
    look.radius = 10;
    auto *b = new FmPill(text, {}, look);
    b->setObjectName(key);
    return b;
}

FmPill *makeFilledButton(const QString &text, const QString &key, bool destructive)
{
    FmPill::Look look;
    look.fg = fixedColor(0xFFFFFFFF);
    look.bg = paletteRole(destructive ? &AppPalette::danger : &AppPalette::primary);
    look.fontSize = 13;
    look.weight = 700;
    look.height = 34;
    look.padX = 16;
    look.radius = 10;
    auto *b = new FmPill(text, {}, look);
    b->setObjectName(key);
    return b;
}

} // namespace fm
