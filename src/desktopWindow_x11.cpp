// The game's window on X11 (and XWayland): an Xlib window with the hints a
// window manager reads when it first maps a window.
#include "desktopWindow.hpp"

#include <SFML/Window/GlResource.hpp>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>

namespace {

struct Area
{
    int x, y, width, height;
};

Area intersection(const Area& a, const Area& b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The primary monitor (or the first one), or the whole screen where the
// server cannot tell monitors apart.
Area primaryMonitor(Display* display, Window root)
{
    const int screen = DefaultScreen(display);
    Area area{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    int eventBase = 0, errorBase = 0, count = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return area;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (!monitors)
        return area;
    for (int i = count - 1; i >= 0; --i)
        if (i == 0 || monitors[i].primary)
        {
            area = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
            break;
        }
    XRRFreeMonitors(monitors);
    return area;
}

// What the panels leave free on the current desktop, as the window manager
// publishes it; the whole of `fallback` where no window manager does.
Area workArea(Display* display, Window root, const Area& fallback)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Area area = fallback;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4)
    {
        const auto* value = reinterpret_cast<const long*>(data);
        const Area published{static_cast<int>(value[0]), static_cast<int>(value[1]), static_cast<int>(value[2]),
                             static_cast<int>(value[3])};
        const Area free = intersection(published, fallback);
        if (free.width > 0 && free.height > 0)
            area = free;
    }
    if (data)
        XFree(data);
    return area;
}

// Centred in the free area where the window fits it; otherwise at its
// start, so the top-left corner (and the instructions there) stays in sight.
int place(int start, int length, int size)
{
    return size <= length ? start + (length - size) / 2 : start;
}

// The library's own X connection, the one all its graphics contexts live on.
// Its shared context, made current for a moment, tells which one it is; the
// library lets only its resources (what derives from sf::GlResource) do
// that. A context of our own would tell as well, but costs as much to make
// as the window's own (4 to 12 ms of CPU, depending on the library's
// version).
struct LibraryConnection : sf::GlResource
{
    static Display* find()
    {
        const TransientContextLock lock;
        return glXGetCurrentDisplay();
    }
};

void setAtoms(Display* display, Window window, const char* property, Atom type, const Atom* values, int count)
{
    XChangeProperty(display, window, XInternAtom(display, property, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

} // namespace

void desktopWindow::open(sf::RenderWindow& gameWindow, unsigned width, unsigned height, const char* title)
{
    // The window must belong to the library's own X connection: a window
    // manager sends its close request (and its pings) to the client that
    // created the window, and the library reads only its own connection.
    Display* display = LibraryConnection::find();
    if (!display)
        display = XOpenDisplay(nullptr);   // a library without GLX: it draws, but may miss the close request
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const Area monitor = primaryMonitor(display, root);
    const bool coversMonitor = monitor.width == w && monitor.height == h;
    Area where{monitor.x, monitor.y, w, h};
    if (!coversMonitor)
    {
        const Area free = workArea(display, root, monitor);
        where.x = place(free.x, free.width, w);
        where.y = place(free.y, free.height, h);
    }

    // A double-buffered visual of 32 bits per pixel, alpha included: the one
    // the library picks for a window of its own.
    int visualAttributes[] = {GLX_RGBA,          GLX_DOUBLEBUFFER,
                              GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8,
                              GLX_BLUE_SIZE, 8,  GLX_ALPHA_SIZE, 8,
                              None};
    XVisualInfo* visual = glXChooseVisual(display, screen, visualAttributes);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = 0;
    unsigned long mask = CWBackPixel | CWBorderPixel;
    Visual* chosen = CopyFromParent;
    int depth = CopyFromParent;
    if (visual)
    {
        attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        mask |= CWColormap;
        chosen = visual->visual;
        depth = visual->depth;
    }
    const Window window = XCreateWindow(display, root, where.x, where.y, width, height, 0, depth, InputOutput,
                                        chosen, mask, &attributes);
    if (visual)
        XFree(visual);

    // Its place and fixed size, its title, and a wish for keyboard focus.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | PMinSize | PMaxSize;
    size->x = where.x;
    size->y = where.y;
    size->min_width = size->max_width = w;
    size->min_height = size->max_height = h;
    XWMHints* wm = XAllocWMHints();
    wm->flags = InputHint | StateHint;
    wm->input = True;
    wm->initial_state = NormalState;
    XClassHint* kind = XAllocClassHint();
    char name[] = "vorthane-run";
    char className[] = "VorthaneRun";
    kind->res_name = name;
    kind->res_class = className;
    XTextProperty titleText{};
    char* titleList[] = {const_cast<char*>(title)};
    XStringListToTextProperty(titleList, 1, &titleText);
    XSetWMProperties(display, window, &titleText, &titleText, nullptr, 0, size, wm, kind);
    XFree(titleText.value);
    XFree(kind);
    XFree(wm);
    XFree(size);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));

    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);

    // Motif hints with only the decorations field in force: no border or
    // title bar, and the window manager's functions (close, move) left as
    // they are, so its close shortcut still works.
    const long motifDecorationsOnly[5] = {2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motifDecorationsOnly), 5);

    // The Adept is the player's cursor: every frame a compositor holds the
    // window's picture back is felt. So the window asks to be drawn straight
    // to the screen, as games do (EWMH): KWin then suspends its compositing
    // while the game runs, and Cinnamon leaves this window out of it.
    const long bypassCompositor = 1;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&bypassCompositor), 1);

    // Exactly the monitor's size: fullscreen state from the first map on,
    // which puts the window above panels and taskbars.
    if (coversMonitor)
    {
        const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        setAtoms(display, window, "_NET_WM_STATE", XA_ATOM, &fullscreen, 1);
    }

    XMapWindow(display, window);
    // And once more as a request to the window manager, the way a mapped
    // window changes its state: a window manager that writes the state of a
    // window as it maps it, before it has read the client's, drops the
    // property (wlroots' compositors do, now and then: the window then sits
    // below their panel). Asking to add a state the window has changes
    // nothing where the property was read.
    if (coversMonitor)
    {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 1;   // _NET_WM_STATE_ADD
        request.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
        request.xclient.data.l[3] = 1;   // from an application
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    }
    XFlush(display);
    gameWindow.create(window, sf::ContextSettings());
}
