// The widget a dialog or a bottom sheet lives in: it covers the navigator, paints the barrier,
// places the content (centred, or at the bottom) and reports a dismissal by the barrier or Escape.
// Tab goes round the controls inside it.
// Internal to the navigator; screens hand the navigator their content widget.
#pragma once

#include "platform/ui/modal_options.h"

#include <QPointer>
#include <QWidget>

namespace ui {

class ModalRouteHost : public QWidget
{
    Q_OBJECT
public:
    enum class Placement { Centred, Bottom };

    ModalRouteHost(
        QWidget *content, Placement placement, DialogOptions dialog, BottomSheetOptions sheet, QWidget *parent);

    QWidget *content() const { return _content; }
    Placement placement() const { return _placement; }
    bool barrierDismissible() const { return _modal.barrierDismissible; }
    // Where the content sits now, in this widget's coordinates.
    QRect contentRect() const;

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab go round the dialog's own controls, never to the page beneath.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeContent();

    QPointer<QWidget> _content;
    Placement _placement;
    ModalOptions _modal;
    DialogOptions _dialog;
    BottomSheetOptions _sheet;
};

} // namespace ui
