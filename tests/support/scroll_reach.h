// What a scrolled column of cards reaches: the cards' height at the viewport's width, and the room
// left below the last card once scrolled to the end (the column's bottom margin, when the scroll
// ends where the cards do).
#pragma once

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace testsupport {

inline int cardsHeight(QScrollArea *scroll)
{
    return scroll->widget()->heightForWidth(scroll->viewport()->width());
}

// Scrolls to the end, lets the column settle and measures from the last card's bottom to the
// viewport's.
inline int roomBelowAtTheEnd(QScrollArea *scroll, QWidget *lastCard, const std::function<void()> &settle)
{
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    return scroll->viewport()->height() - lastCard->mapTo(scroll->viewport(), QPoint(0, lastCard->height())).y();
}

} // namespace testsupport
