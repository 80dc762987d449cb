/*
 * Builds one row of a checklist and keeps it in step with its item. State comes in through
 * present, which compares it with what was shown last and updates only the parts that differ.
 * Input goes the other way: taps, menu requests and presses on the text are passed to the host
 * card with the item's id, and drags to the reorder column around the row. During editing a text
 * field takes the place of the text in the same slot, and the card wires it up.
 */
#include "pages/task_detail/checklist_row.h"

#include "core/logic/tasks/task_report.h"
#include "design_system/app_fonts.h"
#include "design_system/components/app_text.h"
#include "design_system/material_icons.h"
#include "design_system/theme_scope.h"
#include "pages/task_detail/detail_editor_frame.h"
#include "pages/task_detail/detail_tap_control.h"
#include "pages/task_detail/reorder_column.h"

#include "platform/ui/gestures.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Searched at each event rather than stored, because the handle is built before its row has been
// put into a column. Gives the nearest column, or null outside one, and the handle then does
// nothing.
ReorderColumn *columnAbove(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *c = qobject_cast<ReorderColumn *>(p))
            return c;
    return nullptr;
}

// The search begins at the parent, so from a handle it passes the line widget and ends at the row,
// which is the widget the column has to move.
QWidget *rowAbove(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<ChecklistRowWidget *>(p))
            return p;
    return nullptr;
}

// Turns the mouse into the column's begin, move and end calls. Positions are global because the
// row can move under the pointer during a drag, which would shift local ones.
class Handle : public QWidget
{
public:
    Handle()
    {
        // 2 px across; the height of one text line, so the icon sits on the text's middle.
        setFixedSize(14 + 4, 21);
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(QStringLiteral("拖动排序"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(p, QStringLiteral("drag_indicator"), QRectF(rect()), 14,
            PaletteContextExt::palette(this).textTertiary);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Other buttons go to the base class, which ignores them, so a secondary press travels up
        // to the row and opens its menu.
        if (e->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(e);
        if (ReorderColumn *c = columnAbove(this))
            c->beginDrag(rowAbove(this), e->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (ReorderColumn *c = columnAbove(this))
            c->moveDrag(e->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (ReorderColumn *c = columnAbove(this))
            c->endDrag(e->globalPosition().toPoint());
    }
};

// Shows the done state but never changes it on a tap: the tap only calls back, and the circle
// turns when setDone is called.
class DoneCircle : public DetailTapControl
{
public:
    explicit DoneCircle(std::function<void()> onTap)
        : DetailTapControl(std::move(onTap))
    {
        // A 17 × 17 circle on the middle of a 21-px text line.
        setFixedSize(17, 21);
        setCursor(Qt::PointingHandCursor);
    }
    void setDone(bool done)
    {
        // The empty name marks a circle that has never been set. Without that test, a first call
        // with false would match the default and leave the circle without a name for screen
        // readers.
        if (done == _done && !accessibleName().isEmpty())
            return;
        _done = done;
        setAccessibleName(done ? QStringLiteral("已完成") : QStringLiteral("未完成"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = PaletteContextExt::palette(this);
        const QRectF circle(0, 2, 17, 17);
        // The inset is half the 1.6 px pen, so the outer edge of the stroke measures exactly 17
        // px. Both states use the same pen width and so have the same size.
        const QRectF box = circle.adjusted(0.8, 0.8, -0.8, -0.8);
        if (_done) {
            p.setBrush(palette.success);
            p.setPen(QPen(palette.success, 1.6));
            p.drawEllipse(box);
            MaterialIcons::paint(p, QStringLiteral("check"), circle, 11, Qt::white);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withOpacity(palette.textTertiary, 0.55), 1.6));
            p.drawEllipse(box);
        }
    }

private:
    bool _done = false;
};

class MenuButton : public DetailTapControl
{
public:
    // The menu opens under the button's bottom-left corner.
    explicit MenuButton(std::function<void(QPoint)> onTap)
        : _onTap(std::move(onTap))
    {
        // The callback needs a position as well as the tap, so it is wrapped here instead of being
        // handed to the base class. The corner is mapped at the moment of the tap and is right
        // even after the row has moved.
        setOnTap([this] {
            if (_onTap)
                _onTap(mapToGlobal(QPoint(0, height())));
        });
        setFixedSize(20, 22);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("更多操作"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MaterialIcons::paint(
            p, QStringLiteral("more_vert"), QRectF(rect()), 14, PaletteContextExt::palette(this).textTertiary);
    }

private:
    std::function<void(QPoint)> _onTap;
};

// The row's numbered text; its presses go to the card's double-click rule.
class RowText : public AppText
{
public:
    // Starts without text; the row's showText supplies the spans.
    RowText(ChecklistRowHost *card, QString id)
        : AppText(QString(), {11.5, 600, 0, 1.35}, paletteRole(&AppPalette::textPrimary))
        , _card(card)
        , _id(std::move(id))
    {
        setOverflow(AppText::Overflow::Wrap);
    }
    // A done row's text is struck through, after its ordinal.
    void setStruck(bool struck, QString ordinal)
    {
        // The ordinal must be the very text the line begins with, as its width decides where the
        // strike starts.
        _struck = struck;
        _ordinal = std::move(ordinal);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The text is painted first, so the strike lies over it.
        AppText::paintEvent(event);
        if (!_struck)
            return;
        QPainter p(this);
        const QFontMetricsF fm(style().font());
        const double lineHeight = fm.height() * 1.35;
        // The line count is worked out from the widget's height: with a font height of 16 a line
        // takes 21.6 px, so a height of 43 gives 2. At least one line is assumed, which also keeps
        // the division below from being by zero.
        const int lines = std::max(1, int(std::lround(height() / lineHeight)));
        const double start = fm.horizontalAdvance(_ordinal);
        const double full = fm.horizontalAdvance(text());
        p.setPen(QPen(currentColor(), 1));
        for (int i = 0; i < lines; ++i) {
            // The middle of each line: for two lines in 42 px, 10.5 and 31.5.
            const double y = (i + 0.5) * (double(height()) / lines);
            const double x0 = i == 0 ? start : 0;
            // A single line is struck to the end of its text, or to the widget's edge if that
            // comes first: text 80 px wide in a 200 px widget stops at 80. Wrapped lines are
            // struck to the right edge, as their ends are not measured.
            const double x1 = i == lines - 1 && lines == 1 ? std::min(full, double(width())) : width();
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Adding pos() turns the point into the coordinates of the slot that holds the text.
        _card->onRowTextPointerDown(_id, e->buttons(), e->position().toPoint() + pos());
        // A secondary press goes on to the row, which opens the menu.
        e->ignore();
    }

private:
    // Not owned; the presses are sent through it, so the card must outlive the text.
    ChecklistRowHost *_card;
    QString _id;
    bool _struck = false;
    QString _ordinal;
};

} // namespace

ChecklistDashLine::ChecklistDashLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    // Presses pass through the line to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChecklistDashLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(PaletteContextExt::palette(this).hairline, 1));
    // Dashes of 4 px with gaps of 3. At a width of 20 they start at 0, 7 and 14.
    for (int x = 0; x < width(); x += 7)
        p.drawLine(QPointF(x, 0.5), QPointF(x + 4, 0.5));
}

// Only the id is taken from the item here. Text, tick and dashed line are filled in by the first
// call of present, which must come before the row is shown. The callbacks capture the row itself,
// which is sound because the buttons are its children.
ChecklistRowWidget::ChecklistRowWidget(ChecklistRowHost *card, const ChecklistItem &item)
    : _card(card)
    , _id(item.id)
{
    setObjectName(QStringLiteral("ck-row-item-") + _id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The line has a box of its own so that hiding the box also takes away the space around it, 2
    // + 1 + 2 = 5 px in all.
    _dashBox = new QWidget;
    auto *dashLayout = new QVBoxLayout(_dashBox);
    dashLayout->setContentsMargins(0, 2, 0, 2); // 2.5 px above and below, on whole pixels
    _dash = new ChecklistDashLine;
    dashLayout->addWidget(_dash);
    column->addWidget(_dashBox);

    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 5);
    row->setSpacing(0);
    auto *handle = new Handle;
    handle->setObjectName(QStringLiteral("ck-handle-") + _id);
    // Aligned to the top like the circle and the menu button, so all of them stay beside the first
    // line when the text wraps.
    row->addWidget(handle, 0, Qt::AlignTop);
    auto *toggle = new DoneCircle([this] { _card->requestToggle(_id); });
    toggle->setObjectName(QStringLiteral("ck-toggle-") + _id);
    _toggle = toggle;
    row->addWidget(toggle, 0, Qt::AlignTop);
    row->addSpacing(8);
    // Holds the text and, during editing, the field, so the swap leaves the rest of the row in
    // place.
    _textSlot = new QWidget;
    auto *slot = new QVBoxLayout(_textSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    _text = new RowText(card, _id);
    _text->setObjectName(QStringLiteral("ck-row-dbl-") + _id);
    slot->addWidget(_text);
    row->addWidget(_textSlot, 1);
    row->addSpacing(4);
    // The last argument is true only for this button; the long press and the secondary press pass
    // false.
    auto *menu = new MenuButton([this](QPoint at) { _card->requestMenu(_id, at, true); });
    menu->setObjectName(QStringLiteral("ck-menu-") + _id);
    _menu = menu;
    row->addWidget(menu, 0, Qt::AlignTop);
    column->addWidget(line);

    auto *press = new ui::LongPressRecognizer(this);
    connect(press, &ui::LongPressRecognizer::started, this,
        [this](QPoint globalPos) { _card->requestMenu(_id, globalPos, false); });
}

// editText is read only when editing begins. Later calls during the same edit leave the field
// alone, so they do not overwrite what the user has typed.
void ChecklistRowWidget::present(const ChecklistItem &item, int index, bool editing, const QString &editText)
{
    // Only what changed is touched: a tick repaints this row and lays nothing out again, and a row
    // whose text, tick, place and editing stay costs a comparison (a card of a thousand rows
    // presents them all at every change of one).
    if (_presented && index == _index && editing == _editing && item.done == _item.done && item.text == _item.text)
        return;
    // A new place counts as new text because the ordinal is part of it: a row moved from third to
    // first needs another number.
    const bool textChanged = !_presented || item.text != _item.text || index != _index;
    const bool doneChanged = !_presented || item.done != _item.done;
    if (!_presented || index != _index) {
        // The first row has nothing above it to be divided from.
        _dashBox->setVisible(index > 0);
        _dash->setObjectName(QStringLiteral("ck-row-dash-") + QString::number(index));
    }
    static_cast<DoneCircle *>(_toggle)->setDone(item.done);
    // Stored after the comparisons, which need the old values, and before the show calls, which
    // read the new ones.
    _item = item;
    _index = index;
    _presented = true;
    if (editing != _editing) {
        _editing = editing;
        if (editing)
            showEditor(editText);
        else
            showText();
        return;
    }
    // The text is hidden during editing. Changes are kept in _item and appear when showText runs
    // at the end of the edit.
    if (_editing)
        return;
    if (textChanged)
        showText();
    else if (doneChanged)
        showDone();
}

// Includes the ordinal. During editing this is still the hidden text from before.
QString ChecklistRowWidget::shownText() const
{
    return _text->text();
}

void ChecklistRowWidget::showText()
{
    if (_editBox) {
        // Hidden at once so that field and text never stand together, but deleted later because
        // this may run inside one of the field's own signals. The pointers are cleared now, so
        // nothing reaches the dying widget.
        _editBox->hide();
        _editBox->deleteLater();
        _editBox = nullptr;
        _edit = nullptr;
    }
    _text->show();
    // The text's colour follows the done state at paint time, so a tick needs no new spans.
    PaletteColor textColour = [this](const AppPalette &p) { return _item.done ? p.textTertiary : p.textPrimary; };
    _text->setSpans({TextSpan {checklistOrdinal(_index) + QStringLiteral(" "), paletteRole(&AppPalette::textTertiary)},
        TextSpan {_item.text, textColour}});
    // Comes after the spans are set, since the accessible name is built from the text they
    // produce.
    showDone();
}

void ChecklistRowWidget::showDone()
{
    // The strike and the colour cannot be heard, so the done state is added to the name.
    _text->setAccessibleName(_text->text() + (_item.done ? QStringLiteral("（已完成）") : QString()));
    static_cast<RowText *>(_text)->setStruck(_item.done, checklistOrdinal(_index) + QStringLiteral(" "));
}

// The text is hidden, not removed, and keeps its spans and position until showText brings it back.
void ChecklistRowWidget::showEditor(const QString &text)
{
    _text->hide();
    auto *field = new QLineEdit(text);
    field->setObjectName(QStringLiteral("ck-edit-field-") + _id);
    field->setAccessibleName(QStringLiteral("子任务文字"));
    field->setPlaceholderText(QStringLiteral("子任务文字"));
    // The same size and weight as the row's text, so the words keep their look when editing
    // starts.
    field->setFont(appfonts::textFont(11.5, 600));
    field->setFrame(false);
    auto *box = new DetailEditorFrame(field, QMargins(8, 2, 8, 2), 999);
    box->setObjectName(QStringLiteral("ck-edit-box-") + _id);
    _textSlot->layout()->addWidget(box);
    _editBox = box;
    _edit = field;
    // Last, so the card receives a field that already has its text and its place in the row.
    _card->wireEditor(field);
}

void ChecklistRowWidget::mousePressEvent(QMouseEvent *event)
{
    // Reached from the text too, which ignores its presses after reporting them. The point is
    // global, like that of the long press and the menu button.
    if (event->button() == Qt::RightButton) {
        _card->requestMenu(_id, event->globalPosition().toPoint(), false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChecklistRowWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The secondary press has already asked for the menu, so the event stops here instead of
    // travelling on to a parent that might open another.
    event->accept();
}
