/*
 * Keeps the one X connection the tests share and answers their questions about windows,
 * properties, focus and the cursor through it. The connection is opened by starting a private Xvfb
 * or by joining a server that already runs, and one of these must come before any query. Queries
 * about the window tree walk it afresh each time, and the two window finders repeat their walk
 * until it succeeds or time runs out.
 */
#include "xserver.hpp"

#include "process.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

// Null while not connected. It may belong to a server other than the Xvfb held below.
Display* connection = nullptr;
std::string name;
std::unique_ptr<Process> xvfb;

// Xlib's default handler ends the whole process on an error. Windows can vanish between being
// listed and being asked about, so such a request must merely fail.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

Atom atom(const char* atomName) { return XInternAtom(connection, atomName, False); }

// About one X connection in ten fails at once on a busy machine: try again.
void connect(const std::string& displayName)
{
    // An open connection ends the loop at once, so callers must have closed and cleared the old
    // one to reach a new server.
    for (int attempt = 0; attempt < 50 && !connection; ++attempt)
    {
        connection = XOpenDisplay(displayName.c_str());
        if (!connection)
            sleepFor(0.1);
    }
    if (!connection)
        throw std::runtime_error("cannot connect to the X server at " + displayName);
    name = displayName;
    setenv("DISPLAY", name.c_str(), 1);   // for our own use of the library
    XSetErrorHandler(ignoreXErrors);
}

} // namespace

void startXvfb(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    RunOptions options;
    options.withDisplay = false;
    options.keepFd = fds[1];
    // Unlike SIGKILL, SIGTERM lets Xvfb remove its lock file and socket.
    options.deathSignal = SIGTERM;
    options.output = "/dev/null";
    options.args = {"-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
    xvfb = std::make_unique<Process>(onPath("Xvfb"), "/", options);
    // With our copy of the write end closed, the read below sees end of file if Xvfb dies before
    // reporting a number.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // The limit of 20 seconds applies to each byte, not to the whole number. Reading "7" and a
    // newline leaves "7", which becomes display ":7"; end of file or a timeout at the start leaves
    // it empty.
    while (poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start (is the package xvfb installed?)");
    connect(":" + number);
}

void useDisplay(const std::string& displayName)
{
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    connect(displayName);
}

void stopXvfb()
{
    // Our connection closes before the server ends, because Xlib ends the process when a server in
    // use goes away.
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    if (xvfb && xvfb->running())
    {
        kill(xvfb->pid, SIGTERM);
        xvfb->waitExit(30);
    }
    // Destroying the Process kills an Xvfb that outlasted the wait.
    xvfb.reset();
}

Display* x() { return connection; }
const std::string& displayName() { return name; }
void xSync() { XSync(connection, False); }

// ---- Windows -------------------------------------------------------------------

Window findGameWindow(double seconds)
{
    Window found = 0;
    waitUntil(
        [&] {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count))
                return false;
            for (unsigned i = 0; i < count && !found; ++i)
            {
                XWindowAttributes attributes;
                // Only direct children of the root are looked at here. The title "harness" is
                // passed over, and a window that vanished since the listing fails the attributes
                // call and is skipped.
                if (XGetWindowAttributes(connection, children[i], &attributes) &&
                    attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1 &&
                    property(children[i], "WM_NAME", "STRING") != "harness")
                    found = children[i];
            }
            if (children)
                XFree(children);
            return found != 0;
        },
        seconds);
    return found;
}

namespace {

Window findNamedBelow(Window parent, const char* title)
{
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection, parent, &rootReturn, &parentReturn, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(connection, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // A match ends the search; otherwise the window's own children are searched, depth first,
        // so a title inside a window manager's frame is found.
        found = property(children[i], "WM_NAME", "STRING") == title ? children[i] : findNamedBelow(children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

Window findWindowNamed(const char* title, double seconds)
{
    Window found = 0;
    waitUntil([&] { return (found = findNamedBelow(DefaultRootWindow(connection), title)) != 0; }, seconds);
    return found;
}

Geometry rootGeometry(Window w)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, w, &attributes);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // own origin is translated to the root's coordinates.
    XTranslateCoordinates(connection, w, DefaultRootWindow(connection), 0, 0, &rootX, &rootY, &child);
    return {rootX, rootY, attributes.width, attributes.height};
}

std::string property(Window w, const char* propertyName, const char* type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    // The length counts 32-bit units, so at most 4096 bytes of the property are read. A missing
    // property, or one of another type, gives an empty string.
    if (XGetWindowProperty(connection, w, atom(propertyName), 0, 1024, False, atom(type), &actualType, &format,
                           &items, &after, &data) == Success &&
        data)
    {
        // 32-bit items come back as longs; hand them over as raw bytes.
        const size_t itemSize = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        value.assign(reinterpret_cast<const char*>(data), items * itemSize);
        XFree(data);
    }
    return value;
}

bool cursorVisible()
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(connection);
    // No image counts as visible, so a failed request cannot pass for a hidden cursor.
    if (!cursor)
        return true;
    bool visible = false;
    // Pixels are ARGB, one to a long: the top byte of the 32 is the alpha, and one pixel with a
    // nonzero alpha is enough.
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        visible = visible || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return visible;
}

MapWatch::MapWatch()
{
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    // The server has taken the event mask once this returns, so a window mapped right afterwards
    // is not missed.
    XSync(connection, False);
}

MapWatch::~MapWatch()
{
    XSelectInput(connection, DefaultRootWindow(connection), NoEventMask);
    XSync(connection, False);
}

int MapWatch::mappedWindows()
{
    // Brings in the events the server has already sent. The loop below empties the queue, so a
    // second call counts only later maps.
    XSync(connection, False);
    // Sizes from the creation and configuration events before each map: a
    // window that is gone by now still counts.
    std::map<Window, bool> tiny;
    int mapped = 0;
    while (XPending(connection))
    {
        XEvent event;
        XNextEvent(connection, &event);
        if (event.type == CreateNotify)
            tiny[event.xcreatewindow.window] = event.xcreatewindow.width <= 1 || event.xcreatewindow.height <= 1;
        else if (event.type == ConfigureNotify)
            tiny[event.xconfigure.window] = event.xconfigure.width <= 1 || event.xconfigure.height <= 1;
        else if (event.type == MapNotify)
            mapped += !tiny[event.xmap.window];
    }
    return mapped;
}

// ---- What a desktop has done ---------------------------------------------------

std::string windowManagerName()
{
    const std::string check = property(DefaultRootWindow(connection), "_NET_SUPPORTING_WM_CHECK", "WINDOW");
    if (check.size() != sizeof(long))
        return {};
    // The property holds a window's id. If it outlives its window manager, the id names a dead
    // window and the name read from it is empty.
    const Window wm = static_cast<Window>(*reinterpret_cast<const long*>(check.data()));
    return property(wm, "_NET_WM_NAME", "UTF8_STRING");
}

bool hasFocus(Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection, &focus, &revert);
    // Climbs from the window through its parents and stops short of the root, so focus on the
    // root, or on nothing, is not the window's.
    for (Window at = window; at != 0 && at != DefaultRootWindow(connection);)
    {
        if (at == focus)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection, at, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        at = parent;
    }
    return false;
}

namespace {

bool dockBelow(Window parent, Atom dockType)
{
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection, parent, &rootReturn, &parentReturn, &children, &count))
        return false;
    bool dock = false;
    for (unsigned i = 0; i < count && !dock; ++i)
    {
        const std::string type = property(children[i], "_NET_WM_WINDOW_TYPE", "ATOM");
        // Only the first type a window lists is compared. The search goes on below it, since a
        // dock may sit inside a frame.
        dock = (type.size() >= sizeof(long) && static_cast<Atom>(*reinterpret_cast<const long*>(type.data())) == dockType) ||
               dockBelow(children[i], dockType);
    }
    if (children)
        XFree(children);
    return dock;
}

} // namespace

bool panelShown()
{
    const std::string area = property(DefaultRootWindow(connection), "_NET_WORKAREA", "CARDINAL");
    if (area.size() >= 4 * sizeof(long))
    {
        // Against this screen's size: on a smaller one the whole screen is
        // less than the game's height before any panel is there.
        const auto* free = reinterpret_cast<const long*>(area.data());
        // The area is x, y, width, height, and the first desktop's is read. On a screen 1536 high,
        // a 30-pixel panel leaves 1506, which is less, so a panel is there.
        if (free[2] < DisplayWidth(connection, DefaultScreen(connection)) ||
            free[3] < DisplayHeight(connection, DefaultScreen(connection)))
            return true;
    }
    return dockBelow(DefaultRootWindow(connection), atom("_NET_WM_WINDOW_TYPE_DOCK"));
}

} // namespace support
