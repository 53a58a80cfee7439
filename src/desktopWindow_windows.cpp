// The game's window on Windows: a popup window of its own class, placed on
// the primary monitor before it is shown.
#include "desktopWindow.hpp"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

namespace {

// The library sees every message first (it turns a close request into its
// Closed event); what it passes on lands here. The game closes itself, so a
// close request must not destroy the window under the library.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Centred in the free area where the window fits it; otherwise at its
// start, so the top-left corner (and the instructions there) stays in sight.
int place(LONG start, LONG end, int size)
{
    const int length = static_cast<int>(end - start);
    return static_cast<int>(start) + (size <= length ? (length - size) / 2 : 0);
}

} // namespace

sf::WindowHandle desktopWindow::open(unsigned width, unsigned height, const char* title)
{
    // Real pixels on a scaled desktop, as the library asks for its own windows.
    SetProcessDPIAware();

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW kind{};
    kind.style = CS_OWNDC;           // OpenGL keeps one device context
    kind.lpfnWndProc = windowProcedure;
    kind.hInstance = instance;
    kind.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    kind.hCursor = nullptr;          // no class cursor: the library hides it
    kind.lpszClassName = L"VorthaneRun";
    RegisterClassW(&kind);

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& whole = monitor.rcMonitor;
    const RECT& free = monitor.rcWork;
    // Exactly the monitor's size: over the whole of it, where Windows takes
    // a borderless window for a fullscreen one and keeps the taskbar below.
    int x = static_cast<int>(whole.left), y = static_cast<int>(whole.top);
    if (whole.right - whole.left != w || whole.bottom - whole.top != h)
    {
        x = place(free.left, free.right, w);
        y = place(free.top, free.bottom, h);
    }

    HWND window = CreateWindowExA(0, "VorthaneRun", title, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, x, y, w, h,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}
