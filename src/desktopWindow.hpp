// The game's window as the desktop sees it, made before it is first shown.
//
// The library's borderless style also forbids the window manager's own
// functions (so a desktop's close shortcut is ignored on some desktops), and
// the library shows its window at a place of its own choosing before the
// game can move it; on some wide screens with no window manager that place
// is wholly off the screen, and the library then waits forever for the
// window to become visible. So the game makes the native window itself and
// hands it to the library, which draws in it and reads its events.
#pragma once

#include <SFML/Window/WindowHandle.hpp>

namespace desktopWindow {

// Makes and shows a borderless window of this size with this title, and
// returns its handle for sf::RenderWindow. On a monitor of exactly this size
// it asks to cover the whole monitor, above panels and taskbars; on a larger
// one it is centred in the area panels leave free; on a smaller one its
// top-left corner stays on the screen. The desktop's close request reaches
// the library as a Closed event.
sf::WindowHandle open(unsigned width, unsigned height, const char* title);

} // namespace desktopWindow
