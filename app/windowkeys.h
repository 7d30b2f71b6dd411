#pragma once

class QTabBar;
class QWidget;

// Escape and Ctrl+W (with the platform's other close keys) close window, a
// free-standing window the program shows beside the main one.
void AddCloseKeys(QWidget& window);

// Ctrl+Tab / Ctrl+PgDn select the next tab of tabs, Ctrl+Shift+Tab / Ctrl+PgUp
// the previous one, wrapping round at either end, while the focus is anywhere
// inside owner.
void AddTabKeys(QWidget& owner, QTabBar& tabs);
