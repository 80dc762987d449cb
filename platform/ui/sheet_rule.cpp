/*
 * Compares the window width with the breakpoint: at exactly 420, AtLeast gives a centred dialog
 * and Above a bottom sheet.
 */
#include "platform/ui/sheet_rule.h"

namespace ui {

bool isWide(double windowWidth, WideEdge edge)
{
    return edge == WideEdge::AtLeast ? windowWidth >= kWideBreakpoint : windowWidth > kWideBreakpoint;
}

SheetPresentation sheetPresentationFor(double windowWidth, WideEdge edge)
{
    return isWide(windowWidth, edge) ? SheetPresentation::CentredDialog : SheetPresentation::BottomSheet;
}

} // namespace ui
