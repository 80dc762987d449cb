// Where a sheet opens: a centred dialog on a wide window, a bottom sheet on a narrow one.
// The breakpoint is 420 logical pixels. Most of the app treats a window wider than 420 as wide;
// a few choosers (the quick postpone, the date picker, choice panels) already count exactly 420
// as wide, so the edge is a parameter rather than a second copy of the rule.
#pragma once

namespace ui {

inline constexpr double kWideBreakpoint = 420.0;

enum class WideEdge {
    Above, // wide when width > 420
    AtLeast, // wide when width >= 420
};

enum class SheetPresentation {
    CentredDialog,
    BottomSheet,
};

bool isWide(double windowWidth, WideEdge edge = WideEdge::Above);
SheetPresentation sheetPresentationFor(double windowWidth, WideEdge edge = WideEdge::Above);

} // namespace ui
