#pragma once

namespace tarvo::ui {

// Gives every accessible item of the window the interface that also reports what QML's
// `Accessible` cannot: disabled while the item is not enabled, invisible while nothing of it
// is drawn, and what its `AccessibleState` holds (expanded, value, range, inner focus, the
// expand action). Call once before the engine loads the window; later calls do nothing.
void install_item_accessibility();

}  // namespace tarvo::ui
