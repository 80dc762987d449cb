/*
 * Builds the small widgets that the duty screens are put together from: section cards and titles,
 * labels, pill-shaped buttons, badges and a member picker. Pill paints its own background with a
 * colour function run against the palette at paint time, and the factory functions fill it with
 * icons and labels. The factories return widgets without a parent, so the caller has to place them
 * in a layout or parent them. MemberPicker wraps its chips with FlowLayout and keeps one optional
 * chosen id; a click or setChosen() stores it, and restyle() recolours the chips from it.
 */
#include "pages/duty/duty_roster_widgets.h"

#include "core/logic/calendar/day_key.h"
#include "design_system/app_palette.h"
#include "design_system/components/app_icon.h"
#include "design_system/glass_container.h"
#include "design_system/theme_scope.h"
#include "pages/duty/duty_cards.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace dutyui {

namespace {

// A painted pill behind a row of children.
class Pill : public QPushButton
{
public:
    using Colours = std::function<void(const AppPalette &, QColor &fill, QColor &border)>;
    explicit Pill(Colours colours)
        : _colours(std::move(colours))
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(9, 4, 10, 4);
        row->setSpacing(3);
    }
    void add(QWidget *w)
    {
        // The button itself must get the click, so its children let mouse events through.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(w);
        // The minimum follows the layout's hint and has to be renewed after each child; margins
        // changed after the last add() would not be counted.
        setMinimumSize(layout()->sizeHint());
    }
    void setColours(Colours colours)
    {
        _colours = std::move(colours);
        update();
    }

protected:
    // The content sits in child widgets, not in the button's own text, so the size has to come
    // from the layout.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    void paintEvent(QPaintEvent *) override
    {
        // Both colours start transparent, so a colour function may set just one of them and leave
        // the other undrawn.
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        _colours(PaletteContextExt::palette(this), fill, border);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1 px border on pixel centres and keeps it
        // inside the widget. A pill 22 high gives a rectangle 21 high and a corner radius of 10.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    Colours _colours;
};

// Lays its items out in rows, wrapping, spaced equally both ways.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , _gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        // A layout owns its items, and QLayout does not delete them for a subclass. The loop ends
        // when takeAt(0) finds the list empty and returns null.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return static_cast<int>(_items.size()); }
    // QLayout expects null past the end, which value() gives for an index out of range.
    QLayoutItem *itemAt(int i) const override { return _items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): it measures the height the rows need at this width and moves nothing.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The largest single item sets the minimum, since in the narrowest case each row holds one
    // item.
    QSize minimumSize() const override
    {
        QSize s;
        for (auto *item : _items)
            s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Walks the items left to right and returns the total height; geometry is set only when apply
    // is true, so measuring and placing cannot disagree. With width 100, gap 6 and items 40, 50
    // and 30 wide, all 20 high, the first two start at 0 and 46. The third would run from 102 to
    // 132, so it wraps to y = 26 and the height is 46.
    int place(const QRect &rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (auto *item : _items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is x + width - 1, hence the + 1. The line > 0 test keeps an item
            // wider than the whole row from wrapping off a row that is still empty.
            if (x + hint.width() > rect.right() + 1 && line > 0) {
                x = rect.x();
                y += line + _gap;
                line = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + _gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }
    QList<QLayoutItem *> _items;
    int _gap;
};

} // namespace

GlassContainer *sectionCard(QWidget *content)
{
    auto *card = new GlassContainer(GlassLevel::g2, 15, QMargins(14, 12, 14, 12), false);
    card->setChild(content);
    return card;
}

AppText *label(const QString &text, TextStyleSpec style, PaletteColor colour, const QString &key)
{
    auto *t = new AppText(text, style, std::move(colour));
    t->setAccessibleName(text);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

QWidget *sectionTitle(const QString &title, const QString &subtitle, QWidget *action)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label(title, {14, 700}, paletteRole(&AppPalette::textPrimary)));
    auto *sub = label(subtitle, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    sub->setOverflow(AppText::Overflow::Ellipsis);
    // The stretch gives the subtitle all spare width, which pushes the action to the right edge;
    // when space is short the subtitle is elided.
    h->addWidget(sub, 1);
    if (action)
        h->addWidget(action);
    return row;
}

QPushButton *addAction(const QString &text, const QString &key, bool pill)
{
    // Without pill the fill stays transparent, and only the icon and text show.
    auto *b = new Pill([pill](const AppPalette &, QColor &fill, QColor &) {
        if (pill)
            fill = withOpacity(argb(kDutyGold), 0.14);
    });
    b->setObjectName(key);
    b->setAccessibleName(text.trimmed());
    b->add(new AppIcon(QStringLiteral("add"), 14, fixedColor(kDutyGold)));
    b->add(label(text, {11.5, 700}, fixedColor(kDutyGold)));
    return b;
}

QPushButton *closeMark(const QString &key, const QString &accessibleName)
{
    auto *b = new QPushButton;
    b->setObjectName(key);
    b->setAccessibleName(accessibleName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(22, 22);
    auto *icon = new AppIcon(QStringLiteral("close"), 14, paletteRole(&AppPalette::textTertiary), b);
    // No layout here, so the icon is centred by hand: (22 - 14) / 2 = 4.
    icon->move(4, 4);
    return b;
}

QWidget *badge(const QString &text, PaletteColor colour, double alpha, const QString &key)
{
    auto *b = new Pill([colour, alpha](const AppPalette &p, QColor &fill, QColor &) { fill = withOpacity(colour(p), alpha); });
    // A badge is a Pill only for its looks; clicks pass through to whatever lies beneath.
    b->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before add(), which works out the minimum size from these margins.
    b->layout()->setContentsMargins(6, 1, 6, 1);
    b->add(label(text, {9, 700}, colour));
    b->setAccessibleName(text);
    if (!key.isEmpty())
        b->setObjectName(key);
    return b;
}

QPushButton *datePill(const QString &icon, const QDate &day, const QString &key)
{
    auto *b = new Pill([](const AppPalette &p, QColor &fill, QColor &border) {
        fill = p.surface;
        border = p.hairline;
    });
    b->setObjectName(key);
    b->setAccessibleName(dayKey(day));
    b->add(new AppIcon(icon, 14, paletteRole(&AppPalette::primary)));
    // The text gets its own object name, the pill's key plus "-text", so it can be found apart
    // from the button.
    b->add(label(dayKey(day), {12, 600}, paletteRole(&AppPalette::primary), key + QStringLiteral("-text")));
    return b;
}

MemberPicker::MemberPicker(QList<DutyMember> members, QString text, std::function<void(const QString &)> onPick,
    QWidget *parent)
    : QWidget(parent)
    , _members(std::move(members))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _label = label(text, {10.5, 400}, paletteRole(&AppPalette::textTertiary));
    column->addWidget(_label);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 6);
    for (const DutyMember &m : _members) {
        const QString id = m.id;
        // The colour function is empty at first, and calling it would throw, so restyle() at the
        // end of the constructor must set one before the chip is painted.
        auto *chip = new Pill({});
        chip->setObjectName(QStringLiteral("duty-pick-") + id);
        const QString name = m.name + (m.leaderOnly ? QStringLiteral("·带班") : QString());
        chip->setAccessibleName(name);
        chip->add(label(name, {11.5, 600}, paletteRole(&AppPalette::textSecondary)));
        connect(chip, &QPushButton::clicked, this, [this, id, onPick] {
            // The choice is stored and shown before the callback runs, so onPick already sees the
            // new state. Setting it through setChosen() from outside does not call onPick.
            setChosen(id);
            if (onPick)
                onPick(id);
        });
        flow->addWidget(chip);
        _chips.append(chip);
    }
    column->addWidget(chips);
    restyle();
}

// Passing nullopt clears the choice; an id that matches no member leaves every chip unchosen.
void MemberPicker::setChosen(const std::optional<QString> &id)
{
    _chosen = id;
    restyle();
}

void MemberPicker::setLabel(const QString &text)
{
    _label->setText(text);
    // label() copied the text into the accessible name only once, so both have to be changed
    // together.
    _label->setAccessibleName(text);
}

void MemberPicker::restyle()
{
    for (int i = 0; i < _chips.size(); ++i) {
        // _chips and _members run in parallel: chip i was made from member i, and neither list may
        // be reordered alone.
        const bool chosen = _chosen && *_chosen == _members[i].id;
        // The cast holds because the constructor appends nothing but Pills to _chips.
        auto *chip = static_cast<Pill *>(_chips[i]);
        chip->setColours([chosen](const AppPalette &p, QColor &fill, QColor &border) {
            fill = chosen ? withOpacity(argb(kDutyGold), 0.16) : p.surface;
            border = chosen ? withOpacity(argb(kDutyGold), 0.5) : p.hairline;
        });
        if (auto *t = chip->findChild<AppText *>())
            t->setColor(chosen ? fixedColor(kDutyGold) : paletteRole(&AppPalette::textSecondary));
        chip->setChecked(chosen);
    }
}

} // namespace dutyui
