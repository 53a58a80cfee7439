// A compositor nested in an X server as one window: keys and the pointer
// through XTest on that server, pictures of its window.

#include "compositor.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace compositor {
namespace {

class NestedInX : public Remote
{
public:
    explicit NestedInX(const std::string& hostDisplay) : display(XOpenDisplay(hostDisplay.c_str()))
    {
        if (!display)
            throw std::runtime_error("cannot connect to the X server the compositor runs in, " + hostDisplay);
        // With no window manager there, the keyboard follows the pointer:
        // it stays in the middle, over the compositor's window. (Moved while
        // the game runs, Weston 10 tells the game where it went wrongly.)
        const int screen = DefaultScreen(display);
        XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0, DisplayWidth(display, screen) / 2,
                     DisplayHeight(display, screen) / 2);
        XSync(display, False);
    }

    ~NestedInX() override { XCloseDisplay(display); }

    void key(unsigned long keysym, bool down) override
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
        XSync(display, False);
    }

    bool movePointer(int x, int y) override
    {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
        return true;
    }

    support::Shot screenshot(std::string& why) override
    {
        support::Shot shot = support::grab(display, DefaultRootWindow(display));
        if (shot.width == 0)
            why = "the X server the compositor runs in gave no picture";
        return shot;
    }

private:
    Display* display;
};

} // namespace

std::unique_ptr<Remote> nestedInX(const std::string& hostDisplay)
{
    return std::make_unique<NestedInX>(hostDisplay);
}

} // namespace compositor
