#pragma once
// Placing a top-level window by its outer rectangle, frame included. Qt sizes a window by its
// client area, and a window manager's frame becomes known only after the window is shown, so the
// fit has to be redone whenever the frame changes.

#include <QRect>
#include <QWidget>

namespace wiremon {

// Moves `window` to `outer.topLeft()` and keeps its frame at `outer.size()`: now, and again each
// time the window manager changes the frame around it. A resize by the user stays untouched.
void PlaceByOuterGeometry(QWidget& window, const QRect& outer);

}  // namespace wiremon
