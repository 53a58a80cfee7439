// The Adept is the player's cursor, so the game asks the desktop's
// compositor to leave its window alone, and the compositors that can, do:
// KWin (X11) suspends its compositing while the game shows (it says so over
// D-Bus, and gives up the compositing manager's selection) and resumes once
// the game has ended; muffin (Cinnamon) draws the window straight to the
// screen at once, compositing the rest of the desktop as before. Mutter
// unredirects a fullscreen window of its own accord once it has redrawn it
// whole for 100 frames, hint or not. Each desktop is started as its row in
// desktops.cpp starts it, with its compositing on.

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include <gtest/gtest.h>

#include "compositing.hpp"
#include "compositor_dbus.hpp"
#include "desktops.hpp"
#include "support/expect.hpp"

#include <optional>

using namespace support;
using namespace desktops;

namespace {

enum class Bypass
{
    suspendsCompositing,   // the compositing manager stops while the game shows
    drawsItDirect,         // it goes on compositing, but not the game's window
};

struct Case
{
    const char* desktop;
    Bypass bypass;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.desktop; }

const Case cases[] = {
    {"KWin", Bypass::suspendsCompositing},
    {"Cinnamon", Bypass::drawsItDirect},
    {"Mutter", Bypass::drawsItDirect},
};

// What KWin says of its compositing: nothing where it does not answer.
std::optional<bool> kwinCompositing(GDBusConnection* bus)
{
    try
    {
        GVariant* reply = compositor::call(bus, "org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                                           g_variant_new("(ss)", "org.kde.kwin.Compositing", "active"), "(v)");
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const bool active = g_variant_get_boolean(value) != 0;
        g_variant_unref(value);
        g_variant_unref(reply);
        return active;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

class Compositor : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override
    {
        game.reset();
        stopXvfb();
        session.reset();
    }

    ScratchDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<Process> game;
};

TEST_P(Compositor, LeavesTheGamesWindowAloneWhileItShows)
{
    const Case& c = GetParam();
    const Desktop desktop = named(c.desktop);
    const std::string missing = missingHere(desktop);
    if (!missing.empty())
        GTEST_SKIP() << desktop.name << " is left out here: " << missing;
    dir.writeAssets();
    startXvfb(width, height);
    session = std::make_unique<Session>(sessionFor(desktop, displayName()));
    const std::string notUp = waitForWindowManager(desktop, *session);
    ASSERT_TRUE(notUp.empty()) << notUp;
    const bool isKWin = c.bypass == Bypass::suspendsCompositing;
    // KWin starts compositing a few seconds after it has come up.
    ASSERT_TRUE(waitUntil(compositing::managerRunning, 20))
        << desktop.name << " never took the compositing manager's selection; its log:\n" << session->logText();
    compositor::Bus bus;
    if (isKWin)
    {
        bus = compositor::connectToBus(session->reported("bus"));
        ASSERT_TRUE(waitUntil([&] { return kwinCompositing(bus.get()) == true; }, 20))
            << "KWin never said that it composites; its log:\n" << session->logText();
    }

    movePointer(width / 2, height / 2);
    game = std::make_unique<Process>(gameExecutable(), dir.path);
    const Window window = findWindowNamed("Vorthane Run!");
    ASSERT_NE(window, 0u) << "no window appeared; the game's stderr:\n" << game->err();
    // Mutter waits for 100 frames drawn whole: 2 to 3 s here, and several
    // times that on a loaded machine (over 10 s once); the bound is 30 s.
    if (isKWin)
    {
        EXPECT_TRUE(waitUntil([&] { return kwinCompositing(bus.get()) == false && !compositing::managerRunning(); }, 10))
            << "KWin went on compositing while the game showed (D-Bus says active: "
            << (kwinCompositing(bus.get()) == true) << ", compositing manager's selection held: "
            << compositing::managerRunning() << ")";
    }
    else
    {
        EXPECT_TRUE(waitUntil([&] { return !compositing::redirected(window); }, 30))
            << desktop.name << " went on compositing the game's window";
        EXPECT_TRUE(compositing::managerRunning()) << desktop.name << " stopped compositing altogether";
    }

    EXPECT_TRUE(waitUntil([&] { return hasFocus(window); }, 10)) << "the desktop never gave the game's window the focus";
    const auto status = holdBackspaceUntilExit(*game, window);
    ASSERT_TRUE(status) << "Backspace did not end the game";
    EXPECT_TRUE(ExitedWith(status, 0));

    // Once the game has ended the desktop is composited again.
    EXPECT_TRUE(waitUntil([&] { return compositing::managerRunning(); }, 20))
        << desktop.name << " did not take up compositing again after the game";
    if (isKWin)
    {
        EXPECT_TRUE(waitUntil([&] { return kwinCompositing(bus.get()) == true; }, 20))
            << "KWin did not say that it composites again after the game";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Compositor, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.desktop); });

} // namespace
