/*
 * Turns a row of the desktop table into what a test needs to start that desktop, wait for it,
 * press its close request and take its picture. The desktop's kind goes through waysOf, and the
 * session settings, the remote connection and the choice of screenshot method all follow from that
 * answer, so a new kind is described there first. Waiting and checking report failure as text,
 * with an empty string for success, while bad table data throws. The reference picture of the game
 * on a bare X server stands apart from the desktops and is kept for the life of the process.
 */
#include "desktops.hpp"

#include <X11/Xlib.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>

using namespace support;

namespace desktops {

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

// A row that stops after hasPointer keeps the default empty upInLog, so waitForWindowManager skips
// its log step for it.
const std::vector<Desktop> all = {
    {"Xfce", "xfce", Kind::x11, "keys:Alt_L+F4", true, true},
    {"IceWM", "icewm", Kind::x11, "keys:Alt_L+F4", true, true},
    {"KWin", "kwin", Kind::x11, "keys:Alt_L+F4", false, true},
    {"Mutter", "mutter", Kind::x11, "keys:Alt_L+F4", false, true},
    {"Openbox", "openbox", Kind::x11, "keys:Alt_L+F4", true, true},
    // Its panel shows a few seconds before its shortcuts work (Alt+F4 then
    // does nothing).
    {"Cinnamon", "cinnamon", Kind::x11, "keys:Alt_L+F4", true, true, "Enabling WindowAttentionHandler"},
    {"MATE", "mate", Kind::x11, "keys:Alt_L+F4", true, true},
    {"LXQt", "lxqt", Kind::x11, "keys:Alt_L+F4", true, true},
    {"i3", "i3", Kind::x11, "run:i3-msg -q kill", true, true},
    {"Weston", "weston", Kind::weston, "", true, false},
    {"Sway", "sway", Kind::sway, "run:swaymsg -q kill", true, false},
    {"labwc", "labwc", Kind::wlroots, "keys:Alt_L+F4", true, false},
    {"wayfire", "wayfire", Kind::wlroots, "keys:Alt_L+F4", true, false},
    {"MutterWayland", "mutter-wayland", Kind::mutter, "keys:Alt_L+F4", false, true},
    {"KWinWayland", "kwin-wayland", Kind::kwin, "keys:Alt_L+F4", false, true},
};

const Desktop& named(const std::string& name)
{
    // The reference returned points into the constant table, so callers may keep it while the
    // program runs.
    for (const Desktop& desktop : all)
        if (name == desktop.name)
            return desktop;
    throw std::invalid_argument("no desktop named " + name);
}

namespace {

fs::path folderOf(const Desktop& desktop) { return sourceDir() / "tests/desktops" / desktop.folder; }

// Weston 11 and later run nested in an Xvfb (their X11 backend): on their
// headless seat, which has no keyboard, they activate no window, so the
// game stays under the panel and Weston 16 lets no key reach it. Weston 10
// runs headless: nested, it tells the game a wrong pointer position.
// Asked once.
bool westonNested()
{
    static const bool nested = [] {
        const Command version({"weston", "--version"});
        // The 7 skips "weston " itself, and atoi stops at the first dot: "weston 10.0.1" gives 10
        // and stays headless, "weston 13.0.0" gives 13 and is nested. Output without that word, as
        // when the command fails, counts as headless.
        const auto at = version.output.find("weston ");
        return at != std::string::npos && std::atoi(version.output.c_str() + at + 7) >= 11;
    }();
    return nested;
}

const std::vector<std::string> wlrootsHeadless = {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                                  "WLR_RENDERER=pixman"};

} // namespace

Ways waysOf(Kind kind)
{
    // The braces fill Ways in order: ownXvfb, xwayland, unprivileged, wayIn, env. There is no
    // default label, so a compiler can warn about a kind left out; one that slips through reaches
    // the throw below.
    switch (kind)
    {
    case Kind::x11:
        return {true, false, false, WayIn::xtest, {}};
    case Kind::weston:
        if (westonNested())
            return {true, true, false, WayIn::nested, {"WESTON_BACKEND=x11-backend.so"}};
        return {false, true, false, WayIn::westonTool, {"WESTON_BACKEND=headless-backend.so"}};
    case Kind::sway:
        return {false, true, true, WayIn::wlroots, wlrootsHeadless};
    case Kind::wlroots:
        return {false, true, false, WayIn::wlroots, wlrootsHeadless};
    case Kind::mutter:
        return {false, true, false, WayIn::mutter, {}};
    case Kind::kwin:
        return {false, true, false, WayIn::kwin, {}};
    }
    throw std::logic_error("a desktop kind without its ways");
}

SessionOptions sessionFor(const Desktop& desktop, const std::string& display)
{
    // The display passed in is used only where the kind starts in an Xvfb of ours; for the others,
    // such as Sway, options.display keeps its default.
    const Ways ways = waysOf(desktop.kind);
    SessionOptions options;
    options.name = desktop.name;
    options.files = {sourceDir() / "tests/desktops/common", folderOf(desktop)};
    options.env = ways.env;
    if (ways.ownXvfb)
        options.display = display;
    options.unprivileged = ways.unprivileged;
    return options;
}

std::string waitForWindowManager(const Desktop& desktop, const Session& session)
{
    // The waits run one after another with 30 seconds each, so Cinnamon, which has all three, may
    // take up to 90 before the last one gives up.
    if (!waitUntil([] { return !windowManagerName().empty(); }, 30))
        return "no window manager came up; its log:\n" + session.logText();
    if (desktop.hasPanel && !waitUntil(panelShown, 30))
        return "no panel came up; the log:\n" + session.logText();
    // Tests the first character, so upInLog must be a string, never null. The log is fetched again
    // on each try, since the line may arrive late.
    if (*desktop.upInLog &&
        !waitUntil([&] { return session.logText().find(desktop.upInLog) != std::string::npos; }, 30))
        return desktop.name + std::string(" never said \"") + desktop.upInLog + "\"; its log:\n" + session.logText();
    return {};
}

std::string missingHere(const Desktop& desktop)
{
    const fs::path check = folderOf(desktop) / "check.sh";
    if (!fs::exists(check))
        return {};
    const Command run({"sh", check.string()});
    // A failed check that printed nothing still needs some text, because an empty result means the
    // desktop runs here.
    return run.ok ? std::string() : (run.output.empty() ? std::string("its check failed") : run.output);
}

std::string xwaylandDisplay(const Session& session) { return session.reported("display"); }

namespace {

// The part of a close request after its prefix ("keys:" or "run:"), empty
// when it is of the other kind or has none.
std::string closeRequest(const Desktop& desktop, const std::string& prefix)
{
    const std::string request = desktop.close;
    // rfind from position 0 can match only at the start. For "keys:Alt_L+F4" the prefix "keys:"
    // leaves "Alt_L+F4", and "run:" leaves nothing.
    return request.rfind(prefix, 0) == 0 ? request.substr(prefix.size()) : std::string();
}

} // namespace

std::vector<unsigned long> closeKeys(const Desktop& desktop)
{
    std::vector<unsigned long> keys;
    for (const std::string& name : split(closeRequest(desktop, "keys:"), '+'))
    {
        // A misspelt key name in the table throws here rather than being dropped from the chord.
        const KeySym key = XStringToKeysym(name.c_str());
        if (key == NoSymbol)
            throw std::invalid_argument(std::string(desktop.name) + "'s close request names no key \"" + name + "\"");
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> closeCommand(const Desktop& desktop) { return split(closeRequest(desktop, "run:"), ' '); }

std::unique_ptr<compositor::Remote> connectRemote(const Desktop& desktop, const Session& session,
                                                  const std::string& host)
{
    const fs::path socket = session.runtimeDir() / session.waylandDisplay();
    // Only the nested way uses host. The two ways without a remote give a null pointer, which
    // screenshot accepts and answers by its own means.
    switch (waysOf(desktop.kind).wayIn)
    {
    case WayIn::mutter:
        return compositor::mutter(session.reported("bus"), session.runtimeDir());
    case WayIn::kwin:
        return compositor::kwin(session.reported("bus"), socket);
    case WayIn::nested:
        return compositor::nestedInX(host);
    case WayIn::wlroots:
        return compositor::wlroots(socket, session.runtimeDir());
    case WayIn::xtest:
    case WayIn::westonTool:
        break;
    }
    return nullptr;
}

Shot screenshot(const Desktop& desktop, const Session& session, compositor::Remote* remote, std::string& why)
{
    if (remote)
        return remote->screenshot(why);
    if (waysOf(desktop.kind).wayIn == WayIn::xtest)
        return grab(DefaultRootWindow(x()));
    // Weston 10, headless.
    for (const auto& entry : fs::directory_iterator(session.configDir()))
        if (entry.path().extension() == ".png")
            fs::remove(entry.path());
    // Earlier pictures were removed first, so a .png found afterwards comes from this run. Its
    // presence, not the tool's result, decides success.
    session.run({"weston-screenshooter"});
    for (const auto& entry : fs::directory_iterator(session.configDir()))
        if (entry.path().extension() == ".png")
            return readPng(entry.path());
    why = "the screenshot tool wrote no picture";
    return {};
}

// Nested on an Xvfb KWin falls back the same way (its X11 backend draws with
// OpenGL only through DRI3, which Xvfb lacks), and under QPainter it offers
// no screen-cast protocol either (measured with KWin 6.3).
bool noScreenshotsWithoutGpu(const Session& session)
{
    return !fs::exists("/dev/dri") && !session.reported("fallback").empty();
}

bool panelInPicture(const Shot& shot)
{
    // The edge areas and the middle are fixed for 1920 x 1080, so a picture of another size, an
    // empty one included, is turned down before a pixel is read.
    if (shot.width != width || shot.height != height)
        return false;
    // The pixel at 960, 540 stands for the empty desktop, and one differing pixel in the edge rows
    // is enough. This relies on a plain, single-coloured background with no window over the
    // middle.
    const Rgb empty = shot.at(width / 2, height / 2);
    return anyPixel({edges[0], edges[1]}, [&](int px, int py) { return shot.at(px, py) != empty; });
}

Shot takeBareReference()
{
    startXvfb(width, height);
    Shot reference;
    ScratchDir dir;
    dir.writeAssets();
    movePointer(width / 2, height / 2);
    Process game(gameExecutable(), dir.path);
    const Window window = findGameWindow();
    // Each try overwrites reference, so the grab that passed the test is the one returned. The
    // width is tested first so that an empty grab is not indexed.
    waitUntil(
        [&] {
            reference = grab(DefaultRootWindow(x()));
            return reference.width > 0 && reference.at(robotLeft, robotTop) == robotColour;
        },
        20);
    // The game must end while its X server still runs, since the key reaches it through that
    // server.
    holdBackspaceUntilExit(game, window);
    stopXvfb();
    return reference;
}

const Shot& bareReference()
{
    // Made on the first call, which may start and stop an Xvfb; later calls return the same
    // picture. An unset variable or a file that yields no picture both leave a width of 0 and lead
    // to taking it here.
    static const Shot reference = [] {
        const char* const taken = std::getenv("VORTHANE_BARE_REFERENCE");
        Shot shot = taken ? readPng(taken) : Shot{};
        return shot.width > 0 ? shot : takeBareReference();
    }();
    return reference;
}

} // namespace desktops
