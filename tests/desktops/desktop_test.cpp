// The game under the desktops players run: real window managers and panels
// in Xvfb, and Wayland compositors through XWayland, each started headless
// and fresh (the table and each desktop's ways are in desktops.cpp, its
// session in its folder here). On each: the window covers the 1920 x 1080
// monitor from (0, 0); the top and bottom rows of a screenshot equal the
// game's own on a bare X server, so no panel or taskbar lies over it; the
// cursor is hidden; the desktop's own close request ends the run with 0,
// and so does Backspace without a click. Under the Wayland compositors (but
// headless Weston 10) keys and pictures go through the compositor itself,
// and so does the pointer under wlroots' compositors, Weston and KWin.

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include <gtest/gtest.h>

#include "desktops.hpp"
#include "support/expect.hpp"

#include <X11/keysym.h>

#include <iostream>

using namespace support;
using namespace desktops;

namespace {

class DesktopTest : public ::testing::Test
{
protected:
    // The desktop is up: a private Xvfb with the window manager and its
    // panel, or a compositor whose XWayland we are connected to.
    void startDesktop(const Desktop& desktop, int screenWidth = width, int screenHeight = height)
    {
        const Ways ways = waysOf(desktop.kind);
        if (ways.ownXvfb)
            startXvfb(screenWidth, screenHeight);
        // A copy: connecting to XWayland below changes what displayName() names.
        const std::string host = displayName();   // NOLINT(performance-unnecessary-copy-initialization)
        session = std::make_unique<Session>(sessionFor(desktop, host));
        if (ways.xwayland)
        {
            std::string display;
            ASSERT_TRUE(waitUntil([&] { return !(display = xwaylandDisplay(*session)).empty(); }, 30))
                << desktop.name << " offered no XWayland display; its log:\n" << session->logText();
            useDisplay(display);
        }
        if (ways.wayIn == WayIn::westonTool)
            return;   // headless Weston 10: nothing to wait for, no key to send
        if (ways.wayIn == WayIn::xtest)
        {
            const std::string notUp = waitForWindowManager(desktop, *session);
            ASSERT_TRUE(notUp.empty()) << notUp;
        }
        else
            waitForCompositor(desktop, host);
        if (HasFatalFailure())
            return;
        // KWin drops the first key a session simulates, mutter 48 the first
        // key of a new virtual keyboard.
        press(XK_Shift_L, keys());
    }

    // Keys and pictures through the compositor's own interfaces. It may
    // still be setting them up: try again for a while.
    void waitForCompositor(const Desktop& desktop, const std::string& host)
    {
        std::string error;
        waitUntil(
            [&] {
                try
                {
                    remote = connectRemote(desktop, *session, host);
                }
                catch (const std::exception& failure)
                {
                    error = failure.what();
                    sleepFor(0.5);
                }
                return remote != nullptr;
            },
            30);
        ASSERT_TRUE(remote) << desktop.name << " gave no way in for keys and pictures: " << error << "\nits log:\n"
                            << session->logText();
        if (desktop.hasPanel)
        {
            std::string why;
            ASSERT_TRUE(waitUntil([&] { return panelInPicture(remote->screenshot(why)); }, 30))
                << "no panel came up; " << why << "\nthe log:\n" << session->logText();
        }
    }

    // A key goes in as a keyboard's would: through the compositor where
    // the desktop has one, or XTest into the X server.
    KeySender keys() const
    {
        if (remote)
            return [this](unsigned long keysym, bool down) { remote->key(keysym, down); };
        return support::key;
    }

    // The pointer to the middle of the monitor, through the way in where it
    // has a pointer of its own; false where it has none.
    bool pointerToTheMiddle(const Desktop& desktop) const
    {
        const bool throughRemote = remote && remote->movePointer(width / 2, height / 2);
        if (desktop.hasPointer && !throughRemote)
            movePointer(width / 2, height / 2);
        return throughRemote;
    }

    // Starts the game, notes the place its window first takes as it shows
    // (where a player first sees it), then waits until the desktop has it
    // where it is expected, for the rest of the test.
    Window startGame(int expectedX = 0, int expectedY = 0)
    {
        game = std::make_unique<Process>(gameExecutable(), dir.path);
        const Window window = findWindowNamed("Vorthane Run!");
        if (!window)
            return window;
        firstPlace = rootGeometry(window);
        waitUntil(
            [&] {
                const Geometry at = rootGeometry(window);
                return at.x == expectedX && at.y == expectedY && at.width == width && at.height == height;
            },
            10);
        return window;
    }

    Shot picture(const Desktop& desktop, std::string& why) const
    {
        return screenshot(desktop, *session, remote.get(), why);
    }

    // The Adept follows the pointer the compositor moves: moved aside, it
    // leaves its left edge's place. (Weston gives the pointer to a window
    // that appears under it only once it moves.) By the time the picture
    // shows that, the compositor has the cursor the game asked for.
    void expectAdeptFollowsTheCompositorsPointer(const Desktop& desktop, const Shot& reference)
    {
        const int edgeX = width / 2, edgeY = height / 2 + adeptHeight / 2;
        std::string why;
        Shot seen;
        remote->movePointer(width / 2 + 10, height / 2);
        EXPECT_TRUE(waitUntil(
            [&] {
                seen = picture(desktop, why);
                return seen.width == width && seen.at(edgeX, edgeY) != reference.at(edgeX, edgeY);
            },
            10))
            << "the Adept did not follow the pointer; " << (seen.width == 0 ? why : "");
        remote->movePointer(width / 2, height / 2);
        EXPECT_TRUE(waitUntil([] { return !cursorVisible(); }, 5)) << "XWayland shows the system cursor over the window";
        if (!remote->picturesShowCursor())
            return;
        // Back in the middle, the picture around the pointer is the bare
        // server's (whose pictures have no cursor): the Adept, no cursor.
        const Area aroundPointer{width / 2 - 32, height / 2 - 32, width / 2 + 64, height / 2 + 80};
        int covered = 0;
        std::string first;
        waitUntil(
            [&] {
                seen = picture(desktop, why);
                return (covered = differingPixels(seen, reference, {aroundPointer}, first)) == 0;
            },
            10);
        EXPECT_EQ(covered, 0) << "around the pointer the picture is not the game's alone: a cursor shows, or the "
                              << "Adept is not at the pointer; " << first << (seen.width == 0 ? "; " + why : "");
        keepIfDiffering(desktop, seen, covered);
    }

    // Nothing of the desktop shows over the top and bottom rows. False when
    // the desktop gives no picture to compare (KWin 6 without a GPU).
    bool expectEdgesUncovered(const Desktop& desktop, const Shot& reference, std::string& why)
    {
        Shot seen = picture(desktop, why);
        // No use asking again: KWin said at start-up that it has fallen back.
        if (seen.width == 0 && noScreenshotsWithoutGpu(*session))
            return false;
        int differing = 0;
        std::string first;
        waitUntil(
            [&] {
                seen = picture(desktop, why);
                return (differing = differingPixels(seen, reference, {edges[0], edges[1]}, first)) == 0;
            },
            15);
        EXPECT_EQ(differing, 0) << "pixels of the top and bottom rows differ from a bare X server's; " << first
                                << (seen.width == 0 ? "; " + why : "");
        keepIfDiffering(desktop, seen, differing);
        return true;
    }

    static void keepIfDiffering(const Desktop& desktop, const Shot& seen, int differing)
    {
        if (differing == 0 || seen.width == 0)
            return;
        const fs::path file = fs::current_path() / (std::string("desktop-") + desktop.name + ".png");
        seen.save(file);
        std::cout << "screenshot: " << file.string() << "\n";
    }

    // The desktop's own close request, as its user gives it: keys held
    // together and let go in reverse, or a command in its session.
    void closeTheDesktopsWay(const Desktop& desktop) const
    {
        const std::vector<unsigned long> held = closeKeys(desktop);
        if (!held.empty())
        {
            const KeySender send = keys();
            for (const unsigned long key : held)
                send(key, true);
            for (auto key = held.rbegin(); key != held.rend(); ++key)
                send(*key, false);
        }
        const std::vector<std::string> command = closeCommand(desktop);
        if (!command.empty())
            session->run(command);
    }

    void endWithBackspace()
    {
        const auto status = holdBackspaceUntilExit(*game, 0, 20, keys());
        ASSERT_TRUE(status) << "Backspace did not end the game";
        EXPECT_TRUE(ExitedWith(status, 0));
    }

    void TearDown() override
    {
        // Our connections first: XWayland goes with its compositor.
        remote.reset();
        stopXvfb();
        session.reset();
    }

    ScratchDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<compositor::Remote> remote;
    std::unique_ptr<Process> game;
    Geometry firstPlace{};   // where startGame's window first showed
};

class OnDesktop : public DesktopTest, public ::testing::WithParamInterface<Desktop>
{
};

TEST_P(OnDesktop, CoversTheMonitorUncoveredAndEndsOnTheCloseRequestAndOnBackspace)
{
    const Desktop& desktop = GetParam();
    const std::string missing = missingHere(desktop);
    if (!missing.empty())
        GTEST_SKIP() << desktop.name << " is left out here: " << missing;
    const Shot& reference = bareReference();
    ASSERT_EQ(reference.width, width) << "no reference from a bare X server";
    dir.writeAssets();
    startDesktop(desktop);
    if (HasFatalFailure())
        return;
    const bool pointerThroughRemote = pointerToTheMiddle(desktop);

    const Window window = startGame();
    ASSERT_NE(window, 0u) << "no window appeared; the game's stderr:\n" << game->err();
    // Where it first shows, with no time to settle: covering the monitor.
    EXPECT_EQ(firstPlace.x, 0);
    EXPECT_EQ(firstPlace.y, 0);
    EXPECT_EQ(firstPlace.width, width);
    EXPECT_EQ(firstPlace.height, height);
    const Geometry at = rootGeometry(window);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(at.width, width);
    EXPECT_EQ(at.height, height);

    // Keys go to the active window, as a player's do: wait until the desktop
    // has made the game's window that (Cinnamon 6.6 takes a second or two
    // after it shows; KWin 6.7 longer under load). Weston 10, headless,
    // activates no window.
    if (waysOf(desktop.kind).wayIn != WayIn::westonTool)
    {
        EXPECT_TRUE(waitUntil([&] { return hasFocus(window); }, 10)) << "the desktop never gave the game's window the focus";
    }

    // The cursor is hidden, and the Adept stands at the pointer.
    if (desktop.hasPointer)
    {
        EXPECT_TRUE(waitUntil([] { return !cursorVisible(); }, 5)) << "the system cursor shows over the window";
    }
    else if (pointerThroughRemote)
        expectAdeptFollowsTheCompositorsPointer(desktop, reference);

    std::string why;
    const bool pictureCompared = expectEdgesUncovered(desktop, reference, why);

    closeTheDesktopsWay(desktop);
    if (*desktop.close)
    {
        const auto status = game->waitExit(20);
        ASSERT_TRUE(status) << "the desktop's close request did not end the game";
        EXPECT_TRUE(ExitedWith(status, 0));
    }
    else
        endWithBackspace();

    // Again, ended by Backspace alone: no click, the pointer left as it is.
    const Window again = startGame();
    ASSERT_NE(again, 0u) << "no window appeared the second time; the game's stderr:\n" << game->err();
    endWithBackspace();

    // Said last, once everything else has passed: this row's summary shows it.
    if (!pictureCompared && !HasFailure())
        GTEST_SKIP() << "everything else passed, but the top and bottom rows were not compared: with no GPU, "
                     << desktop.name << " composites with QPainter, and then neither takes screenshots (" << why
                     << ") nor offers a screen cast";
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnDesktop, ::testing::ValuesIn(all),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// Under Xfce with its panel on other screens: on a larger one the window
// is centred in what the panel leaves free, not under the panel; on a
// smaller one its top-left corner, with the instructions, stays in sight.
TEST_F(DesktopTest, UnderXfceOnOtherScreensIsCentredBesideThePanelOrKeepsItsTopLeftInSight)
{
    struct Screen
    {
        int width, height;
    };
    dir.writeAssets();
    for (const Screen screen : {Screen{2560, 1440}, Screen{1366, 768}})
    {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        startDesktop(named("Xfce"), screen.width, screen.height);
        if (HasFatalFailure())
            return;
        // The panel shows before xfwm4 has taken its strut into the work
        // area: wait for the area to shrink before working out the place.
        std::string area;
        const bool beside = waitUntil(
            [&] {
                area = property(DefaultRootWindow(x()), "_NET_WORKAREA", "CARDINAL");
                if (area.size() < 4 * sizeof(long))
                    return false;
                const auto* free = reinterpret_cast<const long*>(area.data());
                return free[2] < screen.width || free[3] < screen.height;
            },
            20);
        ASSERT_TRUE(beside) << "the work area never left room for Xfce's panel";
        const auto* free = reinterpret_cast<const long*>(area.data());
        const bool fits = free[2] >= width && free[3] >= height;
        const int expectedX = fits ? static_cast<int>(free[0] + (free[2] - width) / 2) : 0;
        const int expectedY = fits ? static_cast<int>(free[1] + (free[3] - height) / 2) : static_cast<int>(free[1]);
        movePointer(screen.width - 1, screen.height - 1);

        const Window window = startGame(expectedX, expectedY);
        ASSERT_NE(window, 0u) << "no window appeared; the game's stderr:\n" << game->err();
        const Geometry at = rootGeometry(window);
        EXPECT_EQ(at.x, expectedX);
        EXPECT_EQ(at.y, expectedY);
        EXPECT_GE(at.y, free[1]) << "the window lies under the panel";

        // The green instructions show on the screen, at the window's corner.
        EXPECT_GT(waitForInstructionsOnScreen(at.x, at.y), 500) << "green pixels of the instructions on the screen";

        endWithBackspace();
        stopXvfb();
        session.reset();
    }
}

} // namespace
