#pragma once

namespace tarvo::ui {

// Gives every accessible item of the window the interface that also reports what QML's
// `Accessible` cannot: disabled while the item is not enabled, invisible while nothing of it
// is drawn, and what its `AccessibleState` holds (expanded, value, range, inner focus, the
// expand action, the text, caret and selection of an inner input and the edits of it). An
// ignored item reports nothing, and an item that is not visible is offered as no one's child,
// the window's neither. Call once before the engine loads the window; later calls do nothing.
void install_item_accessibility();

}  // namespace tarvo::ui
