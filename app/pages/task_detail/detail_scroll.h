// The scrolling column of a task's detail beside other panes (the desktop's right pane): its header
// card and sections over the pane's width, scrolling only as far as they reach.
#pragma once

class QScrollArea;
class QString;
class QWidget;

// A scroll area holding content, named name, scrolling up and down only. See-through as the other
// pages' scroll areas are, without a style sheet: one here would reach the bar and every scroll
// area inside and draw their bars in its plain fallback look.
QScrollArea *seeThroughScroll(QWidget *content, const QString &name);

// A see-through scroll area whose content takes the height its sections take at the column's
// width (their texts wrapped at that width), the whole viewport when that is less. The bar's room
// is kept beside the content whether or not there is anything to scroll: the bar shows only when
// the content is taller than the viewport, and its coming or going never lays the content out
// again at another width.
QScrollArea *detailColumnScroll(QWidget *content, const QString &name);
