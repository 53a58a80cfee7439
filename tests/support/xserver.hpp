// The X server the game draws on: a private Xvfb, or a compositor's
// XWayland, and what the tests ask of it about windows.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace support {

// The virtual screen is larger than the game's window in both directions,
// so a window placed where it belongs fits, and one misplaced is seen.
constexpr int screenWidth = 2048;
constexpr int screenHeight = 1536;

// Starts Xvfb on a free display number (-displayfd), whatever DISPLAY says,
// and connects to it; throws when it cannot.
void startXvfb(int width = screenWidth, int height = screenHeight);
void stopXvfb();
// Connects to an X server that something else started (a Wayland
// compositor's XWayland), in place of the private Xvfb, which keeps
// running until stopXvfb.
void useDisplay(const std::string& displayName);
Display* x();              // our own connection to the private Xvfb
const std::string& displayName();
void xSync();

// ---- Windows -------------------------------------------------------------------

// The game's mapped top-level window (1x1 helper windows aside), waiting
// for it to appear.
Window findGameWindow(double seconds = 20);
// Under a window manager the game's window sits inside a frame: the
// viewable window anywhere in the tree that has this title.
Window findWindowNamed(const char* title, double seconds = 20);
struct Geometry { int x, y, width, height; };
Geometry rootGeometry(Window w);
std::string property(Window w, const char* name, const char* type);
// True when the cursor the server shows now has at least one visible pixel.
bool cursorVisible();

// Counts the windows mapped anywhere on the screen while it lives, but for
// the 1x1 helper windows a toolkit keeps out of sight (Wine maps some).
struct MapWatch
{
    MapWatch();
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;
    int mappedWindows();
};

// ---- What a desktop has done ---------------------------------------------------

// The name the running window manager gives itself (EWMH); empty while none runs.
std::string windowManagerName();
// Keys go to `window`: the X input focus is on it or on its frame.
bool hasFocus(Window window);
// A panel or bar has taken its place: the work area has shrunk, or a dock
// window is shown (i3's bar sets no work area, and sits in a frame of i3's).
bool panelShown();

} // namespace support
