// The window as the desktop sees it: size, place, decorations, title, cursor.

#include "running_game.hpp"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

using namespace support;
using namespace running_game;

namespace {

using Window_ = RunningGame;

TEST_F(Window_, Is1920x1080AndCentredFullyOnTheScreen)
{
    EXPECT_EQ(where.width, 1920);
    EXPECT_EQ(where.height, 1080);
    // Where the desktop would centre it; SFML 2.5 on its own puts it lower.
    EXPECT_EQ(where.x, (screenWidth - 1920) / 2);
    EXPECT_EQ(where.y, (screenHeight - 1080) / 2);
    EXPECT_GE(where.x, 0);
    EXPECT_GE(where.y, 0);
    EXPECT_LE(where.x + where.width, screenWidth);
    EXPECT_LE(where.y + where.height, screenHeight);
}

TEST_F(Window_, AsksTheWindowManagerForNoDecorations)
{
    // Motif hints: flags, functions, decorations, input mode, status.
    const std::string raw = property(window, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
    ASSERT_EQ(raw.size(), 5 * sizeof(long)) << "no _MOTIF_WM_HINTS on the window";
    const auto* hints = reinterpret_cast<const long*>(raw.data());
    const long decorationsFlag = 1L << 1;
    EXPECT_TRUE(hints[0] & decorationsFlag) << "the decorations field is not in force";
    EXPECT_EQ(hints[2], 0) << "some decorations are asked for";
}

// The Adept is drawn as the cursor: the window asks compositors to draw it
// straight to the screen (EWMH's bypass hint, 1: disable compositing).
TEST_F(Window_, AsksTheCompositorToLeaveItUncomposited)
{
    const std::string raw = property(window, "_NET_WM_BYPASS_COMPOSITOR", "CARDINAL");
    ASSERT_EQ(raw.size(), sizeof(long)) << "no _NET_WM_BYPASS_COMPOSITOR on the window";
    EXPECT_EQ(*reinterpret_cast<const long*>(raw.data()), 1);
}

TEST_F(Window_, IsTitledVorthaneRun)
{
    EXPECT_EQ(property(window, "WM_NAME", "STRING"), "Vorthane Run!");
    EXPECT_EQ(property(window, "_NET_WM_NAME", "UTF8_STRING"), "Vorthane Run!");
}

TEST_F(Window_, HidesTheSystemCursorOverItOnly)
{
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(x(), &eventBase, &errorBase));

    // Off the window, over the bare screen, the server's own cursor shows:
    // proof that a visible cursor would be seen.
    movePointer(where.x / 2, where.y / 2);
    EXPECT_TRUE(waitUntil(cursorVisible, 5)) << "the screen's cursor should show outside the window";

    pointTo(700, 400);
    EXPECT_TRUE(waitUntil([] { return !cursorVisible(); }, 5)) << "the system cursor shows over the window";
}

// Fullscreen from the first map, even under a window manager that writes a
// window's state as it maps it, before it has read the client's (wlroots'
// compositors do when they are slow, and the window then sits below their
// panel): the game asks again, as a mapped window asks. Its wish to bypass
// the compositor is there at the map too, where a compositor reads it. Here
// the test is that window manager, on a screen of the window's size.
TEST(Fullscreen, IsAskedForAgainWhereTheWindowManagerDroppedTheStateAtMap)
{
    stopXvfb();
    startXvfb(1920, 1080);
    const Window root = DefaultRootWindow(x());
    XSelectInput(x(), root, SubstructureRedirectMask | SubstructureNotifyMask);
    xSync();
    const Atom state = XInternAtom(x(), "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(x(), "_NET_WM_STATE_FULLSCREEN", False);

    ScratchDir dir;
    dir.writeAssets();
    Process game(gameExecutable(), dir.path);
    Window mapped = 0;
    bool stateAtMap = false, bypassAtMap = false, askedAgain = false;
    waitUntil(
        [&] {
            while (XPending(x()))
            {
                XEvent event{};
                XNextEvent(x(), &event);
                if (event.type == MapRequest && !mapped)
                {
                    mapped = event.xmaprequest.window;
                    const std::string asked = property(mapped, "_NET_WM_STATE", "ATOM");
                    stateAtMap = asked.size() == sizeof(long) &&
                                 static_cast<Atom>(*reinterpret_cast<const long*>(asked.data())) == fullscreen;
                    const std::string bypass = property(mapped, "_NET_WM_BYPASS_COMPOSITOR", "CARDINAL");
                    bypassAtMap = bypass.size() == sizeof(long) && *reinterpret_cast<const long*>(bypass.data()) == 1;
                    XDeleteProperty(x(), mapped, state);
                    XMapWindow(x(), mapped);
                }
                else if (event.type == ClientMessage && mapped && event.xclient.window == mapped &&
                         event.xclient.message_type == state && event.xclient.format == 32)
                {
                    const long* data = event.xclient.data.l;
                    askedAgain = askedAgain || (data[0] == 1 && (static_cast<Atom>(data[1]) == fullscreen ||
                                                                 static_cast<Atom>(data[2]) == fullscreen));
                }
            }
            return askedAgain;
        },
        20);
    ASSERT_NE(mapped, 0u) << "the game never asked to map its window; its stderr:\n" << game.err();
    EXPECT_TRUE(stateAtMap) << "the window did not ask for fullscreen before its first map";
    EXPECT_TRUE(askedAgain) << "the game did not ask again to add the fullscreen state once mapped";
    EXPECT_TRUE(bypassAtMap) << "the window did not ask to bypass the compositor before its first map";

    const auto status = holdBackspaceUntilExit(game, mapped);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 0));
    stopXvfb();
    startXvfb();
}

// Splits the screen into two monitors side by side, the right one primary,
// as two monitors on one X screen are.
void twoMonitorsRightPrimary(int width, int height)
{
    const Window root = DefaultRootWindow(x());
    for (int i = 0; i < 2; ++i)
    {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(x(), 0);
        monitor->name = XInternAtom(x(), i == 0 ? "LEFT" : "RIGHT", False);
        monitor->primary = i == 1;
        monitor->x = i * width / 2;
        monitor->y = 0;
        monitor->width = width / 2;
        monitor->height = height;
        monitor->mwidth = 500;
        monitor->mheight = 280;
        XRRSetMonitor(x(), root, monitor);
        XRRFreeMonitors(monitor);
    }
    xSync();
}

// On a screen smaller than the window its top-left corner stays on the
// screen, so the instructions (the only way out shown) can be read; where
// the window fits it is centred, on the primary monitor where the screen has
// several. No window manager runs: nothing else would pull it on screen.
// Each case gets a screen of its own size.
TEST(Placement, KeepsTheInstructionsOnSmallScreensAndCentresWhereItFits)
{
    struct Screen
    {
        int width, height, x, y;
        bool twoMonitors;
    };
    const Screen screens[] = {
        {1366, 768, 0, 0, false},      // a common laptop screen
        {1920, 1080, 0, 0, false},     // exactly the window's size
        {1600, 1200, 0, 60, false},    // narrower, but taller
        {2560, 1000, 320, 0, false},   // wider, but shorter
        {3840, 1080, 960, 0, false},   // a 32:9 monitor
        {5120, 1440, 1600, 180, false},
        {3840, 1080, 1920, 0, true},   // two 1080p monitors, the right one primary
    };
    for (const Screen& screen : screens)
    {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) +
                     (screen.twoMonitors ? " as two monitors" : ""));
        stopXvfb();
        startXvfb(screen.width, screen.height);
        if (screen.twoMonitors)
            twoMonitorsRightPrimary(screen.width, screen.height);
        ScratchDir dir;
        dir.writeAssets();
        movePointer(screen.width - 1, screen.height - 1);
        Process game(gameExecutable(), dir.path);
        const Window window = findGameWindow();
        ASSERT_NE(window, 0u) << game.err();
        EXPECT_TRUE(waitUntil(
            [&] {
                const Geometry at = rootGeometry(window);
                return at.x == screen.x && at.y == screen.y;
            },
            5))
            << "placed at (" << rootGeometry(window).x << ", " << rootGeometry(window).y << ")";

        // The green instructions show in the screen's top-left corner.
        EXPECT_GT(waitForInstructionsOnScreen(screen.x, screen.y), 500) << "green pixels of the instructions on the screen";

        const auto status = holdBackspaceUntilExit(game, window);
        ASSERT_TRUE(status);
        EXPECT_TRUE(ExitedWith(status, 0));
    }
    stopXvfb();
    startXvfb();
}

} // namespace
