#pragma once
// Windows the program opens while a window that stays on top of the others is
// shown (the chart window): they must never open under it, and must not sink
// under it while they are open.
class QWidget;

// Prepares window, a top-level window about to be shown, for the shown
// windows that stay on top of the others: window stays on top too and is
// stacked above them (one of them is its transient parent, so a window
// manager keeps it above that one even when that one is clicked: a
// free-standing window becomes a dialog with the buttons of a window); when it
// would open over one of them and the screen has room beside, it opens there
// instead. A window whose parent window stays on top only gets the hint: it
// already opens over its parent. Nothing changes while no such window is shown,
// nor for a window already shown.
void OpenAboveStayOnTopWindows(QWidget& window);
