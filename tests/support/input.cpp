/*
 * Turns test steps into X input and close requests on the shared connection. The functions that
 * talk to the server end with XSync, so it has processed the request before the caller goes on.
 * The two helpers that take a process build on these and hand back the result of its waitExit.
 */
#include "input.hpp"

#include "xserver.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace support {

void movePointer(int rootX, int rootY)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(x(), -1, rootX, rootY, CurrentTime);
    XSync(x(), False);
}

void key(unsigned long keysym, bool down)
{
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), keysym), down ? True : False, CurrentTime);
    XSync(x(), False);
}

void press(unsigned long keysym, const KeySender& send)
{
    send(keysym, true);
    sleepFor(0.15);
    send(keysym, false);
}

void pointAtMiddle(Window window)
{
    const Geometry where = rootGeometry(window);
    movePointer(where.x + where.width / 2, where.y + where.height / 2);
}

std::optional<int> holdBackspaceUntilExit(Process& game, Window window, double seconds, const KeySender& send)
{
    if (window)
        pointAtMiddle(window);
    send(XK_BackSpace, true);
    const auto status = game.waitExit(seconds);
    // Released after a timeout too, so no later step finds the key still held.
    send(XK_BackSpace, false);
    return status;
}

std::optional<int> answerDialog(Process& process, Window dialog, double seconds)
{
    pointAtMiddle(dialog);
    press(XK_Return);
    return process.waitExit(seconds);
}

void requestClose(Window window)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(x(), "WM_PROTOCOLS", False);
    // With format 32, Xlib takes the data as longs.
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(x(), "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(x(), window, False, NoEventMask, &request);
    XSync(x(), False);
}

} // namespace support
