/*
 * Supplies the small widgets the calendar views are put together from. CalPainted draws through a
 * callback and acts as a button only while it has a tap handler. CalEntryColumn holds a day's
 * entries in _shown and hands LazyColumn just their keys and one common height; createEntry and
 * updateEntry then fill the lines from _shown by index. Entry lines and columns let mouse events
 * pass, so a tap on them reaches what lies underneath.
 */
#include "pages/widgets/calendar/cal_widgets.h"

#include "design_system/accessibility.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/widgets/calendar/calendar_rules.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <tuple>

CalPainted::CalPainted(Painter paint, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _paint(std::move(paint))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setOnTap(std::move(onTap));
}

void CalPainted::setPainter(Painter paint)
{
    _paint = std::move(paint);
    update();
}

// The constructor comes through here too, so cursor and role follow the handler in every case; an
// empty one turns a button back into a picture.
void CalPainted::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (_onTap)
        a11y::setRole(this, A11yRole::button);
    else
        a11y::clearRole(this);
}

void CalPainted::paintEvent(QPaintEvent *)
{
    if (!_paint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(rect()), PaletteContextExt::palette(this));
}

void CalPainted::mousePressEvent(QMouseEvent *e)
{
    if (!_onTap) {
        // Ignored, the event goes on to the parent, so a picture inside a tappable widget does not
        // swallow the tap.
        e->ignore();
        return;
    }
    _down = e->button() == Qt::LeftButton;
    e->accept();
}

void CalPainted::mouseReleaseEvent(QMouseEvent *e)
{
    if (!_onTap) {
        e->ignore();
        return;
    }
    e->accept();
    const bool was = _down;
    _down = false;
    if (was && rect().contains(e->position().toPoint()))
        _onTap();
}

void calPaintPill(QPainter &p, const QRectF &box, const QColor &fill, const QString &text, const QColor &textColour,
    const QFont &font)
{
    // The painter's pen, brush and font are left changed, so a caller that draws on must set its
    // own.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(textColour);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

CalEntryLine::CalEntryLine(const DayEntry &entry, double textSize, const QString &prefix, QWidget *parent)
    : QWidget(parent)
    , _colour(entryTypeColor(entry))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    // The left margin of 7 holds the 3 px bar of paintEvent and a gap of 4.
    row->setContentsMargins(7, 1, 0, 1);
    row->setSpacing(0);
    _text = new AppText(prefix + (entry.isMine ? QStringLiteral("★ ") : QString()) + entry.title, {textSize, 500},
        paletteRole(&AppPalette::textPrimary));
    _text->setOverflow(AppText::Overflow::Ellipsis);
    // With its own width ignored, a long title is cut with an ellipsis instead of widening the
    // column.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _text->setMinimumWidth(10);
    row->addWidget(_text, 1);
    setAccessibleName(_text->text());
}

void CalEntryLine::setEntry(const DayEntry &entry, const QString &prefix)
{
    const QString text = prefix + (entry.isMine ? QStringLiteral("★ ") : QString()) + entry.title;
    const QColor colour = entryTypeColor(entry);
    if (text == _text->text() && colour == _colour)
        return;
    _colour = colour;
    _text->setText(text);
    setAccessibleName(text);
    update();
}

void addCalEmptyDayNote(
    QBoxLayout *into, const QString &hint, double iconSize, int iconHeight, double titleSize, double hintSize)
{
    auto *icon = new CalPainted([iconSize](QPainter &p, const QRectF &r, const AppPalette &pal) {
        MaterialIcons::paint(p, QStringLiteral("event_busy"), r, iconSize, pal.textTertiary);
    });
    icon->setFixedHeight(iconHeight);
    into->addWidget(icon);
    for (const auto &[text, size, weight] :
        {std::tuple {QStringLiteral("当天没有安排"), titleSize, 700}, {hint, hintSize, 500}}) {
        auto *t = new AppText(text, {size, weight}, paletteRole(&AppPalette::textTertiary));
        t->setAlignment(Qt::AlignCenter);
        into->addWidget(t);
    }
}

QList<LazyColumn::Key> calEntryKeys(const QList<DayEntry> &entries)
{
    using Key = LazyColumn::Key;
    QList<Key> keys;
    keys.reserve(entries.size());
    QHash<Key, int> seen;
    for (const DayEntry &e : entries) {
        // The kind sits in the top byte and the row id below it; ids under 2^48 leave bits 48 to
        // 55 free for the repeat. Kind 2 with row 5 gives 0x0200000000000005, its second
        // occurrence 0x0201000000000005.
        const Key base = (Key(quint8(e.kind)) << 56) ^ Key(quint64(e.refId) & 0x00FFFFFFFFFFFFFFull);
        const int repeat = seen[base]++;
        keys.append(base + (Key(repeat) << 48));
    }
    return keys;
}

CalEntryColumn::CalEntryColumn(double textSize, QWidget *parent)
    : LazyColumn(parent)
    , _textSize(textSize)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMargin(240);
}

void CalEntryColumn::setDayEntries(QList<DayEntry> entries)
{
    // _shown is replaced before setEntries, because createEntry and updateEntry look up their
    // index in it.
    _shown = std::move(entries);
    if (_lineHeight == 0) {
        // Every line is one line of text: its height is measured once on a sample.
        DayEntry sample;
        sample.title = QStringLiteral("样");
        CalEntryLine line(sample, _textSize);
        _lineHeight = std::max(line.sizeHint().height(), 1) + 3;
    }
    const QList<Key> keys = calEntryKeys(_shown);
    QList<Entry> rows;
    rows.reserve(keys.size());
    for (const Key key : keys)
        rows.append({key, _lineHeight});
    setEntries(std::move(rows));
}

QWidget *CalEntryColumn::createEntry(int index)
{
    return new CalEntryLine(_shown[index], _textSize, {}, this);
}

void CalEntryColumn::updateEntry(QWidget *widget, int index)
{
    static_cast<CalEntryLine *>(widget)->setEntry(_shown[index]);
}

void CalEntryLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_colour);
    const double h = std::min(12.0, height() - 4.0);
    p.drawRoundedRect(QRectF(0, (height() - h) / 2, 3, h), 1.5, 1.5);
}

void calClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden and detached at once;
            // waiting also lets a widget's own handler clear the layout it stands in.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            calClearLayout(inner);
        }
        // For a nested layout the item is the layout itself, emptied by the call above.
        delete item;
    }
}
