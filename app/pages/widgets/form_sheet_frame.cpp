/*
 * Builds the common shell of a form sheet, a card with a scrolling column inside a guard that
 * receives the caller's dirty test, and works out the sheet's size. build returns the pieces for
 * the caller to fill, and heightForWidth measures the filled column. No state is shared, so the
 * caller must pass the same maxCardWidth to each function.
 */
#include "pages/widgets/form_sheet_frame.h"

#include "design_system/glass_container.h"
#include "pages/widgets/unsaved_form_guard.h"

#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace formsheet {

namespace {
constexpr int kInset = 12;
}

Frame build(QWidget *sheet, int maxCardWidth, std::function<bool()> isDirty)
{
    Frame frame;
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(kInset, 0, kInset, kInset);
    outer->setSpacing(0);
    frame.card = new GlassContainer(GlassLevel::g3, 26, QMargins(0, 0, 0, 0), false);
    frame.card->setMaximumWidth(maxCardWidth);
    frame.scroll = new QScrollArea;
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.scroll->setAttribute(Qt::WA_TranslucentBackground);
    frame.scroll->viewport()->setAutoFillBackground(false);
    frame.body = new QWidget;
    frame.body->setAttribute(Qt::WA_TranslucentBackground);
    frame.body->setAutoFillBackground(false);
    frame.column = new QVBoxLayout(frame.body);
    frame.column->setContentsMargins(20, 18, 20, 20);
    frame.column->setSpacing(12);
    frame.scroll->setWidget(frame.body);
    frame.card->setChild(frame.scroll);
    auto *guard = new UnsavedFormGuard(std::move(isDirty), frame.card);
    guard->setMaximumWidth(maxCardWidth);
    guard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The guard takes nearly all the width until it reaches its maximum; the equal stretches on
    // both sides then centre it.
    row->addWidget(guard, 100);
    row->addStretch(1);
    outer->addLayout(row, 1);
    return frame;
}

int heightForWidth(const QWidget *sheet, int width, int maxCardWidth, const QVBoxLayout *column, const QWidget *body)
{
    const int cardWidth = std::min(width - 2 * kInset, maxCardWidth);
    const int form = column ? column->heightForWidth(std::max(cardWidth, 0)) : 0;
    // A column with no height for width falls back to the body's size hint. One inset is added
    // because build leaves the top margin at 0.
    int natural = (form > 0 ? form : (body ? body->sizeHint().height() : 0)) + kInset;
    if (auto *nav = ui::Navigator::of(sheet))
        natural = std::min(natural, nav->height() - 48);
    // The minimum comes last and wins over the cap: a navigator 200 high caps at 152, yet the
    // result is 160.
    return std::max(natural, 160);
}

QSize sizeHint(const QWidget *sheet, int maxCardWidth)
{
    // Without a parent, the width assumed is the widest card plus both insets.
    const int w = sheet->parentWidget() ? sheet->parentWidget()->width() : maxCardWidth + 2 * kInset;
    return QSize(w, sheet->heightForWidth(w));
}

} // namespace formsheet
