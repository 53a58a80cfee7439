#include "compositing.hpp"

#include "support/xserver.hpp"

#include <X11/extensions/Xcomposite.h>

#include <string>

using support::x;

namespace compositing {

namespace {

bool failed = false;

int noteFailure(Display*, XErrorEvent*)
{
    failed = true;
    return 0;
}

// The ancestor whose parent is the root window.
Window topLevel(Window window)
{
    for (;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x(), window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

} // namespace

bool managerRunning()
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x()));
    return XGetSelectionOwner(x(), XInternAtom(x(), name.c_str(), False)) != 0;
}

// Composite names a pixmap for a redirected window's picture only: for one
// drawn straight to the screen it answers BadMatch.
bool redirected(Window window)
{
    const Window top = topLevel(window);
    support::xSync();
    failed = false;
    const auto previous = XSetErrorHandler(noteFailure);
    const Pixmap picture = XCompositeNameWindowPixmap(x(), top);
    XSync(x(), False);
    XSetErrorHandler(previous);
    if (!failed)
        XFreePixmap(x(), picture);
    return !failed;
}

} // namespace compositing
