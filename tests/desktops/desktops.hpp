// The desktops the game is tried under, as data: each one's name, its
// folder here (session.sh, the files it reads, and check.sh where some
// releases or machines lack it), and its traits. What follows from a
// desktop's kind (its display, how keys, the pointer and pictures reach
// it) is decided in one place: waysOf.
#pragma once

#include "compositor.hpp"
#include "support/session.hpp"
#include "support/support.hpp"

#include <memory>
#include <string>
#include <vector>

namespace desktops {

using support::Shot;

constexpr int width = 1920, height = 1080;

enum class Kind
{
    x11,      // a window manager (and panel) in a private Xvfb
    weston,   // Weston: nested in a private Xvfb, or headless (see waysOf)
    sway,     // a wlroots compositor that will not run as root
    wlroots,  // another compositor built on wlroots, run as root
    mutter,   // GNOME's compositor, keys and pictures through its D-Bus services
    kwin,     // KDE Plasma's, keys and the pointer through its fake-input protocol
};

struct Desktop
{
    const char* name;
    const char* folder;    // below tests/desktops
    Kind kind;
    // How its user asks it to close the active window: "keys:" and the keys
    // held together (X keysym names joined by +), pressed through its way
    // in; "run:" and a command run in its session; "" where it has none for
    // X windows (the test then ends the game with Backspace).
    const char* close;
    bool hasPanel;         // wait until its panel or bar has claimed its place
    // true: X has a pointer, moved through the way in where it moves one
    // (KWin's fake input), else through XTest, and tells whether the cursor
    // shows. false: the headless seat has none (Weston, wlroots'); where
    // the way in brings a pointer of its own, that one is moved, XWayland
    // tells whether the cursor shows, and so does the compositor's picture
    // where it draws the cursor in.
    bool hasPointer;
    // A line its log shows once it is wholly up, where its panel shows
    // before it takes keys (empty: up once the panel shows).
    const char* upInLog = "";
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop);

extern const std::vector<Desktop> all;
const Desktop& named(const std::string& name);

// How keys, the pointer and pictures reach a desktop's compositor.
enum class WayIn
{
    xtest,        // XTest into the X server we connect to; pictures of its root window
    westonTool,   // XTest into headless Weston's XWayland; pictures by weston-screenshooter
    nested,       // XTest into the Xvfb a compositor is nested in (compositor::nestedInX)
    wlroots,      // compositor::wlroots
    mutter,       // compositor::mutter
    kwin,         // compositor::kwin
};

// Everything that depends on a desktop's kind.
struct Ways
{
    bool ownXvfb;                  // starts in a private Xvfb of ours (a window manager, or nested)
    bool xwayland;                 // we then connect to the compositor's XWayland
    bool unprivileged;             // runs as nobody
    WayIn wayIn;
    std::vector<std::string> env;  // for its session
};
Ways waysOf(Kind kind);

// The session's settings for a desktop: its files, environment and display.
support::SessionOptions sessionFor(const Desktop& desktop, const std::string& display);

// Waits until a window manager's desktop is wholly up: the window manager
// named, its panel in place, and the line it logs once it takes keys. Empty
// once it is; else what never came, with the session's log.
std::string waitForWindowManager(const Desktop& desktop, const support::Session& session);

// Runs the desktop's check.sh, where it has one: empty when the desktop
// runs here, else why not.
std::string missingHere(const Desktop& desktop);

// The XWayland display the compositor offers its X clients ("" until its
// session has written it to $CONFIG/display).
std::string xwaylandDisplay(const support::Session& session);

// The keys of a "keys:" close request, in the order they are held down.
std::vector<unsigned long> closeKeys(const Desktop& desktop);
// The words of a "run:" close request.
std::vector<std::string> closeCommand(const Desktop& desktop);

// Keys and pictures through the compositor's own interfaces, for the ways
// in that have them; throws while the compositor is not ready.
std::unique_ptr<compositor::Remote> connectRemote(const Desktop& desktop, const support::Session& session,
                                                  const std::string& host);

// The whole output, as the desktop shows it; empty, with the reason in
// `why`, when the desktop gives none.
Shot screenshot(const Desktop& desktop, const support::Session& session, compositor::Remote* remote,
                std::string& why);

// KWin 6 with no GPU composites with QPainter, and has no ScreenShot2 then
// (its session says so in $CONFIG/fallback).
bool noScreenshotsWithoutGpu(const support::Session& session);

// The top and bottom rows: the instructions run along the top, and a panel
// sits at one of the two.
constexpr int comparedRows = 40;
constexpr support::Area edges[] = {{0, 0, width, comparedRows}, {0, height - comparedRows, width, height}};

// A Wayland desktop's panel or bar shows in its picture: something along the
// top or bottom rows differs from the empty desktop in the middle.
bool panelInPicture(const Shot& shot);

// The game's screen on a bare 1920 x 1080 X server (its own Xvfb, started
// and stopped here).
Shot takeBareReference();
// The one the Desktops.BareReference fixture took for this ctest run
// (VORTHANE_BARE_REFERENCE names it); taken here when the tests run alone.
const Shot& bareReference();

} // namespace desktops
