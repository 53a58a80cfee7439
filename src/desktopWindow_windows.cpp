// The game's window on Windows: the library's own borderless window, which
// keeps the desktop's close request (Alt+F4), moved onto the primary
// monitor. A borderless window of the monitor's size is what Windows takes
// for a fullscreen one: the taskbar stays below it.
#include "desktopWindow.hpp"

#include "sfmlCompat.hpp"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX   // the C++ library may have asked for it already
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Centred in the free area where the window fits it; otherwise at its
// start, so the top-left corner (and the instructions there) stays in sight.
int place(LONG start, LONG end, int size)
{
    const int length = static_cast<int>(end - start);
    return static_cast<int>(start) + (size <= length ? (length - size) / 2 : 0);
}

} // namespace

void desktopWindow::open(sf::RenderWindow& window, unsigned width, unsigned height, const char* title)
{
    sfmlCompat::openPlainWindow(window, width, height, title);

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& whole = monitor.rcMonitor;
    const RECT& free = monitor.rcWork;
    if (whole.right - whole.left == w && whole.bottom - whole.top == h)
        window.setPosition(sf::Vector2i(static_cast<int>(whole.left), static_cast<int>(whole.top)));
    else
        window.setPosition(sf::Vector2i(place(free.left, free.right, w), place(free.top, free.bottom, h)));
}
