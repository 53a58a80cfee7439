// The game's window as the desktop sees it, made before it is first shown.
//
// The library's borderless style also forbids the window manager's own
// functions (so a desktop's close shortcut is ignored on some desktops), and
// the library shows its window at a place of its own choosing before the
// game can move it; on some wide screens with no window manager that place
// is wholly off the screen, and the library then waits forever for the
// window to become visible. So on X11 the game makes the native window
// itself and hands it to the library, which draws in it and reads its
// events. On Windows the library's own window does all that already.
#pragma once

#include <SFML/Graphics/RenderWindow.hpp>

namespace desktopWindow {

// Opens `window` borderless, of this size, with this title. On a monitor of exactly this size
// it asks to cover the whole monitor, above panels and taskbars; on a larger
// one it is centred in the area panels leave free; on a smaller one its
// top-left corner stays on the screen. The desktop's close request reaches
// the library as a Closed event.
void open(sf::RenderWindow& window, unsigned width, unsigned height, const char* title);

} // namespace desktopWindow
