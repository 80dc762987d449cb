/*
 * Builds the parts that capture sheets are put together from; each function returns or fills plain
 * widgets and keeps no state.
 */
#include "pages/capture/capture_sheet_frame.h"

#include <QVBoxLayout>

namespace capturesheet {

AppText *namedText(const QString &value, TextStyleSpec style, PaletteColor colour, const QString &key)
{
    auto *t = new AppText(value, style, std::move(colour));
    // Set once here: a caller that changes the text later sets the accessible name again.
    t->setAccessibleName(value);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

QWidget *transparentBox()
{
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

void holdCard(QWidget *sheet, QWidget *card)
{
    sheet->setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

} // namespace capturesheet
