// One row of the checklist card: the dashed line above it (all rows but the first), the drag
// handle, the done circle, the numbered text or its in-place editor, and the menu button. It keeps
// what it shows and touches its widgets only when that changes, so a re-emitted checklist updates
// the rows in place.
#pragma once

#include "core/models/checklist_item.h"

#include <QPointer>
#include <QWidget>

class AppText;
#include <QLineEdit>
class QStackedLayout;

// What a row asks of the card that holds it; the card answers, so a row never needs the card itself.
class ChecklistRowHost
{
public:
    // The double-click rule of a row's text (see the card).
    virtual void onRowTextPointerDown(const QString &rowId, Qt::MouseButtons buttons, QPoint pos) = 0;
    virtual void requestToggle(const QString &rowId) = 0;
    virtual void requestMenu(const QString &rowId, QPoint globalPos, bool belowButton) = 0;
    virtual void wireEditor(QLineEdit *field) = 0;

protected:
    ~ChecklistRowHost() = default;
};

// A full-width 1-px dashed line in the hairline colour: dashes of 4 px every 7 px.
class ChecklistDashLine : public QWidget
{
    Q_OBJECT
public:
    explicit ChecklistDashLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ChecklistRowWidget : public QWidget
{
    Q_OBJECT
public:
    ChecklistRowWidget(ChecklistRowHost *card, const ChecklistItem &item);

    // Shows the row at that index among the shown rows; editing shows the editor with editText.
    void present(const ChecklistItem &item, int index, bool editing, const QString &editText);
    const QString &rowId() const { return _id; }
    QLineEdit *editField() const { return _edit; }
    // The text as drawn: ordinal, blank, row text.
    QString shownText() const;
    int index() const { return _index; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showEditor(const QString &text);
    void showText();
    void showDone();

    ChecklistRowHost *_card;
    QString _id;
    ChecklistItem _item;
    int _index = -1;
    bool _editing = false;
    bool _presented = false;
    ChecklistDashLine *_dash;
    QWidget *_dashBox;
    QWidget *_toggle;
    AppText *_text;
    QWidget *_editBox = nullptr;
    QPointer<QLineEdit> _edit;
    QWidget *_menu;
    QWidget *_textSlot;
};
