// The parts of a pushed page that scrolls one readable column: the scroll area over the page
// background, the column centred beyond its readable width, the top bar whose back button leaves the
// page, and the empty state of an icon with two lines.
#pragma once

#include <QMargins>
#include <QString>

class CompactTopBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace pagecolumn {

// No frame and no sideways bar; the page background shows through the viewport.
QScrollArea *newScrollArea(const QString &key);

// Fills content with a column as wide as the window up to 760, centred beyond it, padded 16 at the
// sides, 10 at the top and 24 at the bottom.
QVBoxLayout *addCentredColumn(QWidget *content, int spacing);

// A title and a subtitle behind a back button that pops the page's route when there is a page to
// go back to; as the only route the page stays.
CompactTopBar *newBackTopBar(QWidget *page, const QString &title, const QString &subtitle);

// A 44 px icon in the tertiary colour over a title and a wrapping note, centred.
QWidget *newEmptyState(const QString &key, const QString &icon, const QString &title, const QString &note,
    QMargins margins, int spacing);

} // namespace pagecolumn
