// Whether a compositor stands between a window and the screen, as the X
// server tells it: the compositing manager's selection, and whether a
// window's picture is redirected off screen (Composite).
#pragma once

#include <X11/Xlib.h>

namespace compositing {

// A compositing manager holds the screen's _NET_WM_CM_Sn selection.
bool managerRunning();

// The window's top-level (itself, or the frame a window manager put it in)
// is redirected: drawn off screen, and shown only through the compositor.
bool redirected(Window window);

} // namespace compositing
