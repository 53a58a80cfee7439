// The game under the desktops players run: real window managers and panels
// in Xvfb, and Wayland compositors through XWayland, each started headless
// and fresh. On each: the window covers the 1920 x 1080 monitor from (0, 0);
// the top and bottom rows of a screenshot equal the game's own on a bare X
// server, so no panel or taskbar lies over it; the cursor is hidden; the
// desktop's own close request ends the run with 0, and so does Backspace
// without a click. Under the Wayland compositors (but headless Weston 10)
// keys and pictures go through the compositor itself, and so does the
// pointer under wlroots' compositors, Weston and KWin.

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "harness.hpp"

#include "compositor.hpp"

#include <X11/keysym.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

using namespace harness;

namespace {

constexpr int width = 1920, height = 1080;
// Rows compared with the bare server's: the instructions run along the top.
constexpr int comparedRows = 40;

enum class Close
{
    altF4,      // the usual shortcut, through the window manager
    i3Kill,     // i3-msg kill
    swayKill,   // swaymsg kill
    none,       // the desktop has no close request for X windows
};

enum class Kind
{
    x11,      // a window manager (and panel) in a private Xvfb
    weston,   // a Wayland compositor, in a window of a private Xvfb (keys and pictures through that server)
              // or headless
    sway,     // the same; it will not run as root
    wlroots,  // another compositor built on wlroots, run as root
    mutter,   // GNOME's compositor, keys and pictures through its D-Bus services
    kwin,     // KDE Plasma's, keys through its fake-input protocol
};

// Weston 11 and later run nested in an Xvfb (their X11 backend): on their
// headless seat, which has no keyboard, they activate no window, so the
// game stays under the panel and Weston 16 lets no key reach it. Weston 10
// runs headless: nested, it tells the game a wrong pointer position.
// Asked once: the answer picks the backend, the display and the way in.
bool westonNested()
{
    static const bool nested = [] {
        const Command version({"weston", "--version"});
        const auto at = version.output.find("weston ");
        return at != std::string::npos && std::atoi(version.output.c_str() + at + 7) >= 11;
    }();
    return nested;
}

// Keys go in through the compositor itself, not XTest into XWayland.
bool hasRemote(Kind kind)
{
    return kind != Kind::x11 && (kind != Kind::weston || westonNested());
}

struct Desktop
{
    const char* name;
    // Run by sh under dbus-run-session, with DISPLAY, HOME and
    // XDG_RUNTIME_DIR of its own; $CONFIG is a scratch directory. For mutter
    // and KWin, $CONFIG/started is the program they start once XWayland is
    // up: it lets us in and says where.
    const char* session;
    // A shell test that this system's build of the desktop can run here at
    // all (empty: it always can), and what is missing when it cannot.
    const char* runsHere;
    const char* missing;
    Kind kind;
    Close close;
    bool hasPanel;         // wait until its panel or bar has claimed its place
    // true: X has a pointer, moved through the way in where it moves one
    // (KWin's fake input), else through XTest, and tells whether the cursor
    // shows. false: the headless seat has none (Weston, wlroots');
    // where the way in through the compositor brings a pointer of its own,
    // that one is moved, XWayland tells whether the cursor shows, and so
    // does the compositor's picture where it draws the cursor in.
    bool hasPointer;
    // A line its log shows once it is wholly up, where its panel shows
    // before it takes keys (empty: up once the panel shows).
    const char* upInLog = "";
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

const Desktop desktops[] = {
    {"Xfce", "xfwm4 & xfce4-panel & wait", "", "", Kind::x11, Close::altF4, true, true},
    {"IceWM", "icewm-session", "", "", Kind::x11, Close::altF4, true, true},
    // Plasma 6 starts its shortcut daemon with the session, not on demand,
    // and KWin registers its shortcuts (Alt+F4) only if the daemon is on
    // the bus by then: wait for it (for up to 10 s).
    {"KWin",
     "dbus-update-activation-environment DISPLAY; for daemon in /usr/lib/*/libexec/kglobalacceld; do "
     "[ -x \"$daemon\" ] || continue; \"$daemon\" & for i in $(seq 100); do dbus-send --session --print-reply "
     "--dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel | grep -q true "
     "&& break; sleep 0.1; done; done; kwin_x11",
     "", "", Kind::x11, Close::altF4, false, true},
    {"Mutter", "mutter --x11 --replace", "mutter --help 2>&1 | grep -q -- --x11",
     "this Mutter has no X11 mode (GNOME 49 dropped it)", Kind::x11, Close::altF4, false, true},
    {"Openbox", "openbox & tint2 & wait", "", "", Kind::x11, Close::altF4, true, true},
    // Cinnamon itself: muffin with the panel drawn by the shell. Muffin 6
    // will not start without being told the session's type, and Cinnamon
    // 6.6 stops without a system bus to ask for the keyboard layouts: a
    // private bus stands in for it. Its panel shows a few seconds before
    // its shortcuts work (Alt+F4 then does nothing).
    {"Cinnamon",
     "dbus-daemon --session --fork --address=\"unix:path=$CONFIG/system-bus\"; "
     "DBUS_SYSTEM_BUS_ADDRESS=\"unix:path=$CONFIG/system-bus\" XDG_SESSION_TYPE=x11 cinnamon --replace",
     "", "", Kind::x11, Close::altF4, true, true, "Enabling WindowAttentionHandler"},
    {"MATE", "marco --replace & mate-panel & wait", "", "", Kind::x11, Close::altF4, true, true},
    // As Lubuntu ships it: Openbox under LXQt's panel.
    {"LXQt", "openbox & lxqt-panel & wait", "", "", Kind::x11, Close::altF4, true, true},
    {"i3",
     "printf '# i3 config file (v4)\\nfont pango:DejaVu Sans 10\\nbar {\\n status_command true\\n position top\\n}\\n' "
     "> \"$CONFIG/i3\"; i3 -c \"$CONFIG/i3\"",
     "", "", Kind::x11, Close::i3Kill, true, true},
    // Weston 12 renamed --use-pixman; see westonNested for the backends.
    {"Weston",
     "renderer=--use-pixman; weston --help 2>&1 | grep -q -- --renderer && renderer=--renderer=pixman; "
     "weston --backend=\"$WESTON_BACKEND\" $renderer --xwayland --width=1920 --height=1080 --debug",
     "", "", Kind::weston, Close::none, true, false},
    {"Sway",
     "printf 'xwayland force\\noutput HEADLESS-1 mode 1920x1080\\nbar {\\n position top\\n}\\n"
     "exec sh -c \"echo \\\\$DISPLAY > $CONFIG/display; xhost +si:localuser:root\"\\n' > \"$CONFIG/sway\"; "
     "sway -c \"$CONFIG/sway\"",
     "", "", Kind::sway, Close::swayKill, true, false},
    // Raspberry Pi OS's desktops, with waybar as their panel (Debian has
    // not the Pi's own; $CONFIG/bar.json is its configuration). The
    // headless output starts at 1280 x 720.
    {"labwc",
     "mkdir -p \"$CONFIG/labwc\"; printf '%s\\n' 'wlr-randr --output HEADLESS-1 --custom-mode 1920x1080' "
     "'echo \"$DISPLAY\" > \"$CONFIG/display\"' 'waybar -c \"$CONFIG/bar.json\" &' > \"$CONFIG/labwc/autostart\"; "
     "labwc -C \"$CONFIG/labwc\"",
     "command -v labwc", "labwc is not in this release (it came after Debian 12)", Kind::wlroots, Close::altF4, true,
     false},
    {"wayfire",
     "printf '[core]\\nplugins = autostart command\\nxwayland = true\\n[output:HEADLESS-1]\\nmode = 1920x1080@60000\\n"
     "[autostart]\\ndisplay = sh -c \"echo \\\\$DISPLAY > $CONFIG/display\"\\npanel = waybar -c $CONFIG/bar.json\\n' "
     "> \"$CONFIG/wayfire.ini\"; wayfire -c \"$CONFIG/wayfire.ini\"",
     "command -v wayfire && ls /dev/dri/renderD*",
     "wayfire is not in this release, or this machine has no GPU: wayfire draws only with OpenGL ES on a GPU's "
     "render node, and without one it stops at once (\"Failed to get DRM file descriptor\", measured with wayfire "
     "0.7.4 and 0.9.0 on a machine with no /dev/dri)",
     Kind::wlroots, Close::altF4, true, false},
    // ScreenCast streams through PipeWire, which the session runs; its
    // session manager gives up when PipeWire is not listening yet.
    {"MutterWayland",
     "pipewire & until [ -S \"$XDG_RUNTIME_DIR/pipewire-0\" ]; do sleep 0.1; done; wireplumber & "
     "mutter --wayland --headless --virtual-monitor 1920x1080 -- \"$CONFIG/started\"",
     "", "", Kind::mutter, Close::altF4, false, true},
    // A copy of kwin_wayland, without the file capability (cap_sys_resource)
    // that a container refuses to grant.
    {"KWinWayland",
     "cp \"$(command -v kwin_wayland)\" \"$CONFIG/\"; KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "
     "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \"$CONFIG/kwin_wayland\" --virtual --xwayland --width 1920 --height 1080 "
     "\"$CONFIG/started\"",
     "", "", Kind::kwin, Close::altF4, false, true},
};

// sway will not run as root.
constexpr uid_t nobody = 65534;

// ---- A desktop session and everything it starts ----------------------------------

// Every process of the session carries a tag in its environment, so that the
// ones a session bus re-parents to init (kglobalaccel, xfconfd) end too.
class Session
{
public:
    Session(const Desktop& desktop, const std::string& display) : desktop(desktop)
    {
        tag = "VORTHANE_DESKTOP_SESSION=" + std::to_string(getpid()) + "-" + desktop.name;
        for (const char* sub : {"home", "run", "config"})
        {
            fs::create_directories(dir.path / sub);
            fs::permissions(dir.path / sub, fs::perms::owner_all);
        }
        const bool unprivileged = desktop.kind == Kind::sway;
        if (unprivileged)
        {
            chmod(dir.path.c_str(), 0755);
            for (const char* sub : {"home", "run", "config"})
                if (chown((dir.path / sub).c_str(), nobody, nobody) != 0)
                    throw std::runtime_error("cannot hand the session's directories over to nobody");
        }
        log = dir.path / "session.log";
        if (desktop.kind == Kind::mutter || desktop.kind == Kind::kwin)
        {
            writeFile(configDir() / "started", "#!/bin/sh\n"
                                               "xhost +si:localuser:root >/dev/null\n"
                                               "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$CONFIG/bus\"\n"
                                               "echo \"$DISPLAY\" > \"$CONFIG/display\"\n"
                                               "exec sleep infinity\n");
            fs::permissions(configDir() / "started", fs::perms::owner_all);
        }
        if (desktop.kind == Kind::wlroots)
            writeFile(configDir() / "bar.json", R"({"layer": "top", "position": "top", "modules-right": ["clock"]})");
        pid = fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0)
        {
            setsid();
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            putenv(tag.data());
            setenv("HOME", (dir.path / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir.path / "run").c_str(), 1);
            setenv("CONFIG", (dir.path / "config").c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            if (desktop.kind != Kind::x11 && !(desktop.kind == Kind::weston && westonNested()))
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            if (desktop.kind == Kind::weston)
                setenv("WESTON_BACKEND", westonNested() ? "x11-backend.so" : "headless-backend.so", 1);
            if (unprivileged || desktop.kind == Kind::wlroots)
            {
                setenv("WLR_BACKENDS", "headless", 1);
                setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
                setenv("WLR_RENDERER", "pixman", 1);
            }
            if (unprivileged)
                execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "dbus-run-session",
                       "--", "sh", "-c", desktop.session, static_cast<char*>(nullptr));
            else
                execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", desktop.session,
                       static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    ~Session()
    {
        // Until nothing tagged is left: a dying session bus can start more.
        for (int round = 0; round < 50 && endTagged() > 0; ++round)
            sleepFor(0.1);
        waitpid(pid, nullptr, 0);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string logText() const { return readFile(log); }
    fs::path runtimeDir() const { return dir.path / "run"; }
    fs::path configDir() const { return dir.path / "config"; }

    // The first wayland-N socket the compositor made.
    std::string waylandDisplay() const
    {
        for (const auto& entry : fs::directory_iterator(runtimeDir()))
        {
            std::string file = entry.path().filename().string();
            if (file.rfind("wayland-", 0) == 0 && file.find('.') == std::string::npos)
                return file;
        }
        return {};
    }

    // The XWayland display the compositor offers its X clients.
    std::string xwaylandDisplay() const
    {
        if (desktop.kind != Kind::weston)
            return firstLine(configDir() / "display");
        const std::string log = logText();
        const std::string marker = "xserver listening on display ";
        const auto at = log.find(marker);
        if (at == std::string::npos)
            return {};
        const auto end = log.find_first_of(" \n", at + marker.size());
        return log.substr(at + marker.size(), end - at - marker.size());
    }

    // The session bus, as the compositor's programs see it.
    std::string busAddress() const { return firstLine(configDir() / "bus"); }

    // Runs a program inside the session (as its user, with its sockets):
    // its exit status, or -1.
    int run(const std::vector<std::string>& words) const
    {
        std::vector<std::string> argv;
        if (desktop.kind == Kind::sway)
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        argv.insert(argv.end(), words.begin(), words.end());
        const pid_t child = fork();
        if (child == 0)
        {
            putenv(const_cast<char*>(tag.c_str()));
            setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
            setenv("WAYLAND_DISPLAY", waylandDisplay().c_str(), 1);
            for (const auto& entry : fs::directory_iterator(runtimeDir()))
                if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
                    setenv("SWAYSOCK", entry.path().c_str(), 1);
            const int in = open("/dev/null", O_RDWR);
            dup2(in, STDIN_FILENO);
            dup2(in, STDOUT_FILENO);
            std::vector<char*> args;
            args.reserve(argv.size() + 1);
            for (auto& word : argv)
                args.push_back(const_cast<char*>(word.c_str()));
            args.push_back(nullptr);
            chdir(configDir().c_str());
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    static std::string firstLine(const fs::path& file)
    {
        const std::string text = readFile(file);
        return text.substr(0, text.find('\n'));
    }

    int endTagged() const
    {
        int found = 0;
        DIR* proc = opendir("/proc");
        while (const dirent* entry = proc ? readdir(proc) : nullptr)
        {
            const pid_t process = static_cast<pid_t>(std::atoi(entry->d_name));
            if (process <= 0)
                continue;
            const std::string environment = readFile(fs::path("/proc") / entry->d_name / "environ");
            if (environment.find(tag + '\0') != std::string::npos)
            {
                kill(process, SIGKILL);
                ++found;
            }
        }
        if (proc)
            closedir(proc);
        return found;
    }

    const Desktop& desktop;
    ScratchDir dir;
    fs::path log;
    std::string tag;
    pid_t pid = -1;
};

bool shellSucceeds(const char* command)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Looking at the screen ---------------------------------------------------------

std::string windowManagerName()
{
    const std::string check = property(DefaultRootWindow(x()), "_NET_SUPPORTING_WM_CHECK", "WINDOW");
    if (check.size() != sizeof(long))
        return {};
    const Window wm = static_cast<Window>(*reinterpret_cast<const long*>(check.data()));
    return property(wm, "_NET_WM_NAME", "UTF8_STRING");
}

// Keys go to `window`: the X input focus is on it or on its frame.
bool hasFocus(Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x(), &focus, &revert);
    for (Window at = window; at != 0 && at != DefaultRootWindow(x());)
    {
        if (at == focus)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x(), at, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        at = parent;
    }
    return false;
}

bool dockBelow(Window parent, Atom dockType)
{
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x(), parent, &rootReturn, &parentReturn, &children, &count))
        return false;
    bool dock = false;
    for (unsigned i = 0; i < count && !dock; ++i)
    {
        const std::string type = property(children[i], "_NET_WM_WINDOW_TYPE", "ATOM");
        dock = (type.size() >= sizeof(long) && static_cast<Atom>(*reinterpret_cast<const long*>(type.data())) == dockType) ||
               dockBelow(children[i], dockType);
    }
    if (children)
        XFree(children);
    return dock;
}

// A panel or bar has taken its place: the work area has shrunk, or a dock
// window is shown (i3's bar sets no work area, and sits in a frame of i3's).
bool panelShown()
{
    const std::string area = property(DefaultRootWindow(x()), "_NET_WORKAREA", "CARDINAL");
    if (area.size() >= 4 * sizeof(long))
    {
        // Against this screen's size: on a smaller one the whole screen is
        // less than the game's height before any panel is there.
        const auto* free = reinterpret_cast<const long*>(area.data());
        if (free[2] < DisplayWidth(x(), DefaultScreen(x())) || free[3] < DisplayHeight(x(), DefaultScreen(x())))
            return true;
    }
    return dockBelow(DefaultRootWindow(x()), XInternAtom(x(), "_NET_WM_WINDOW_TYPE_DOCK", False));
}

// The whole output, as the desktop shows it; empty, with the reason in
// `why`, when the desktop gives none.
Shot screenshot(const Desktop& desktop, const Session& session, compositor::Remote* remote, std::string& why)
{
    if (remote)
        return remote->screenshot(why);
    if (desktop.kind == Kind::x11)
        return grab(DefaultRootWindow(x()));
    // Weston 10, headless.
    for (const auto& entry : fs::directory_iterator(session.configDir()))
        if (entry.path().extension() == ".png")
            fs::remove(entry.path());
    session.run({"weston-screenshooter"});
    for (const auto& entry : fs::directory_iterator(session.configDir()))
        if (entry.path().extension() == ".png")
            return readPng(entry.path());
    why = "the screenshot tool wrote no picture";
    return {};
}

struct Area
{
    int left, top, right, bottom;
};

// The top and bottom rows: the instructions run along the top, and a panel
// sits at one of the two.
constexpr Area edges[] = {{0, 0, width, comparedRows}, {0, height - comparedRows, width, height}};

// Whether `found(x, y)` holds for a pixel of the areas.
template <typename Found>
bool anyPixel(std::initializer_list<Area> areas, Found found)
{
    for (const Area& area : areas)
        for (int py = area.top; py < area.bottom; ++py)
            for (int px = area.left; px < area.right; ++px)
                if (found(px, py))
                    return true;
    return false;
}

// A Wayland desktop's panel or bar shows in its picture: something along the
// top or bottom rows differs from the empty desktop in the middle.
bool panelInPicture(const Shot& shot)
{
    if (shot.width != width || shot.height != height)
        return false;
    const Rgb empty = shot.at(width / 2, height / 2);
    return anyPixel({edges[0], edges[1]}, [&](int px, int py) { return shot.at(px, py) != empty; });
}

// KWin 6 with no GPU composites with QPainter, and has no ScreenShot2 then.
// Nested on an Xvfb it falls back the same way (its X11 backend draws with
// OpenGL only through DRI3, which Xvfb lacks), and under QPainter it offers
// no screen-cast protocol either (measured with KWin 6.3).
bool noScreenshotsWithoutGpu(const Session& session)
{
    return !fs::exists("/dev/dri") &&
           session.logText().find("Configured compositor not supported by Platform") != std::string::npos;
}

// Pixels of the areas that differ from the reference.
int differingPixels(const Shot& seen, const Shot& reference, std::initializer_list<Area> areas, std::string& first)
{
    if (seen.width != width || seen.height != height)
    {
        first = "the screenshot is " + std::to_string(seen.width) + " x " + std::to_string(seen.height);
        return width * height;
    }
    int differing = 0;
    anyPixel(areas, [&](int px, int py) {
        const Rgb a = seen.at(px, py), b = reference.at(px, py);
        if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 2 && differing++ == 0)
            first = "first at (" + std::to_string(px) + ", " + std::to_string(py) + "): " + str(a) + " instead of " +
                    str(b);
        return false;
    });
    return differing;
}

// The game's screen on a bare 1920 x 1080 X server, made once.
const Shot& bareReference()
{
    static Shot reference;
    if (reference.width == 0)
    {
        startXvfb(width, height);
        ScratchDir dir;
        dir.writeAssets();
        movePointer(width / 2, height / 2);
        Game game(gameExecutable(), dir.path);
        const Window window = findGameWindow();
        waitUntil(
            [&] {
                reference = grab(DefaultRootWindow(x()));
                return reference.width > 0 && reference.at(robotLeft, robotTop) == robotColour;
            },
            20);
        holdBackspaceUntilExit(game, window);
        stopXvfb();
    }
    return reference;
}

// ---- The test --------------------------------------------------------------------------

class DesktopTest : public ::testing::Test
{
protected:
    // The desktop is up: a private Xvfb with the window manager and its
    // panel, or a compositor whose XWayland we are connected to.
    void startDesktop(const Desktop& desktop, int screenWidth = width, int screenHeight = height)
    {
        if (desktop.kind == Kind::x11 || (desktop.kind == Kind::weston && westonNested()))
            startXvfb(screenWidth, screenHeight);
        // A copy: connecting to XWayland below changes what displayName() names.
        const std::string host = displayName();   // NOLINT(performance-unnecessary-copy-initialization)
        session = std::make_unique<Session>(desktop, host);
        if (desktop.kind != Kind::x11)
        {
            std::string display;
            ASSERT_TRUE(waitUntil([&] { return !(display = session->xwaylandDisplay()).empty(); }, 30))
                << desktop.name << " offered no XWayland display; its log:\n" << session->logText();
            useDisplay(display);
            if (hasRemote(desktop.kind))
            {
                connectRemote(desktop, host);
                if (HasFatalFailure())
                    return;
                if (desktop.hasPanel)
                {
                    std::string why;
                    ASSERT_TRUE(waitUntil([&] { return panelInPicture(remote->screenshot(why)); }, 30))
                        << "no panel came up; " << why << "\nthe log:\n" << session->logText();
                }
                // mutter 48 drops the first key of a new virtual keyboard.
                press(XK_Shift_L, keys());
            }
        }
        else
        {
            ASSERT_TRUE(waitUntil([] { return !windowManagerName().empty(); }, 30))
                << "no window manager came up; its log:\n" << session->logText();
            if (desktop.hasPanel)
            {
                ASSERT_TRUE(waitUntil(panelShown, 30)) << "no panel came up; the log:\n" << session->logText();
            }
            if (*desktop.upInLog)
            {
                ASSERT_TRUE(waitUntil([&] { return session->logText().find(desktop.upInLog) != std::string::npos; }, 30))
                    << desktop.name << " never said \"" << desktop.upInLog << "\"; its log:\n" << session->logText();
            }
            // KWin drops the first key a session simulates.
            press(XK_Shift_L);
        }
    }

    // Keys and pictures through the compositor's own interfaces. It may
    // still be setting them up: try again for a while.
    void connectRemote(const Desktop& desktop, const std::string& host)
    {
        std::string error;
        waitUntil(
            [&] {
                try
                {
                    const fs::path socket = session->runtimeDir() / session->waylandDisplay();
                    if (desktop.kind == Kind::mutter)
                        remote = compositor::mutter(session->busAddress(), session->runtimeDir());
                    else if (desktop.kind == Kind::kwin)
                        remote = compositor::kwin(session->busAddress(), socket);
                    else if (desktop.kind == Kind::weston)
                        remote = compositor::nestedInX(host);
                    else
                        remote = compositor::wlroots(socket, session->runtimeDir());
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
    }

    // A key goes in as a keyboard's would: through the compositor where
    // the desktop has one, or XTest into the X server.
    KeySender keys() const
    {
        if (remote)
            return [this](unsigned long keysym, bool down) { remote->key(keysym, down); };
        return harness::key;
    }

    void TearDown() override
    {
        // Our connections first: XWayland goes with its compositor.
        remote.reset();
        stopXvfb();
        session.reset();
    }

    // Starts the game and waits until the desktop has placed its window
    // where it is expected.
    Window startGame(std::unique_ptr<Game>& game, int expectedX = 0, int expectedY = 0) const
    {
        game = std::make_unique<Game>(gameExecutable(), dir.path);
        const Window window = findWindowNamed("Vorthane Run!");
        if (window)
            waitUntil(
                [&] {
                    const Geometry at = rootGeometry(window);
                    return at.x == expectedX && at.y == expectedY && at.width == width && at.height == height;
                },
                10);
        return window;
    }

    ScratchDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<compositor::Remote> remote;
};

class OnDesktop : public DesktopTest, public ::testing::WithParamInterface<Desktop>
{
};

TEST_P(OnDesktop, CoversTheMonitorUncoveredAndEndsOnTheCloseRequestAndOnBackspace)
{
    const Desktop& desktop = GetParam();
    if (*desktop.runsHere && !shellSucceeds(desktop.runsHere))
        GTEST_SKIP() << desktop.name << " is left out here: " << desktop.missing;
    const Shot& reference = bareReference();
    ASSERT_EQ(reference.width, width) << "no reference from a bare X server";
    dir.writeAssets();
    startDesktop(desktop);
    if (HasFatalFailure())
        return;
    const bool pointerThroughRemote = remote && remote->movePointer(width / 2, height / 2);
    if (desktop.hasPointer && !pointerThroughRemote)
        movePointer(width / 2, height / 2);

    std::unique_ptr<Game> game;
    const Window window = startGame(game);
    ASSERT_NE(window, 0u) << "no window appeared; the game's stderr:\n" << game->err();
    const Geometry at = rootGeometry(window);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(at.width, width);
    EXPECT_EQ(at.height, height);

    // Keys go to the active window, as a player's do: wait until the desktop
    // has made the game's window that (Cinnamon 6.6 takes a second or two
    // after it shows; KWin 6.7 longer under load). Weston 10, headless,
    // activates no window.
    if (desktop.kind == Kind::x11 || remote)
    {
        EXPECT_TRUE(waitUntil([&] { return hasFocus(window); }, 10)) << "the desktop never gave the game's window the focus";
    }

    // The cursor is hidden, and the Adept stands at the pointer.
    std::string first, why;
    Shot seen;
    int covered = 0;
    if (desktop.hasPointer)
    {
        EXPECT_TRUE(waitUntil([] { return !cursorVisible(); }, 5)) << "the system cursor shows over the window";
    }
    else if (pointerThroughRemote)
    {
        // The Adept follows the pointer the compositor moves: moved aside, it
        // leaves its left edge's place. (Weston gives the pointer to a window
        // that appears under it only once it moves.) By the time the picture
        // shows that, the compositor has the cursor the game asked for.
        const int edgeX = width / 2, edgeY = height / 2 + adeptHeight / 2;
        remote->movePointer(width / 2 + 10, height / 2);
        EXPECT_TRUE(waitUntil(
            [&] {
                seen = screenshot(desktop, *session, remote.get(), why);
                return seen.width == width && seen.at(edgeX, edgeY) != reference.at(edgeX, edgeY);
            },
            10))
            << "the Adept did not follow the pointer; " << (seen.width == 0 ? why : "");
        remote->movePointer(width / 2, height / 2);
        EXPECT_TRUE(waitUntil([] { return !cursorVisible(); }, 5)) << "XWayland shows the system cursor over the window";
        if (remote->picturesShowCursor())
        {
            // Back in the middle, the picture around the pointer is the bare
            // server's (whose pictures have no cursor): the Adept, no cursor.
            const Area aroundPointer{width / 2 - 32, height / 2 - 32, width / 2 + 64, height / 2 + 80};
            waitUntil(
                [&] {
                    seen = screenshot(desktop, *session, remote.get(), why);
                    return (covered = differingPixels(seen, reference, {aroundPointer}, first)) == 0;
                },
                10);
            EXPECT_EQ(covered, 0) << "around the pointer the picture is not the game's alone: a cursor shows, or the "
                                  << "Adept is not at the pointer; " << first << (seen.width == 0 ? "; " + why : "");
        }
    }

    // Nothing of the desktop shows over the top and bottom rows.
    seen = screenshot(desktop, *session, remote.get(), why);
    int differing = 0;
    // No use asking again: KWin said at start-up that it has fallen back.
    if (seen.width == 0 && desktop.kind == Kind::kwin && noScreenshotsWithoutGpu(*session))
    {
        std::cout << "[   NOTE   ] " << desktop.name << ": the top and bottom rows are not compared: with no GPU, "
                  << "KWin composites with QPainter, and then neither takes screenshots (" << why
                  << ") nor offers a screen cast\n";
    }
    else
    {
        waitUntil(
            [&] {
                seen = screenshot(desktop, *session, remote.get(), why);
                return (differing = differingPixels(seen, reference, {edges[0], edges[1]}, first)) == 0;
            },
            15);
        EXPECT_EQ(differing, 0) << "pixels of the top and bottom rows differ from a bare X server's; " << first
                                << (seen.width == 0 ? "; " + why : "");
    }
    if ((differing > 0 || covered > 0) && seen.width > 0)
    {
        seen.save(fs::current_path() / (std::string("desktop-") + desktop.name + ".png"));
        std::cout << "screenshot: " << (fs::current_path() / (std::string("desktop-") + desktop.name + ".png")).string() << "\n";
    }

    switch (desktop.close)
    {
    case Close::altF4:
    {
        const KeySender send = keys();
        send(XK_Alt_L, true);
        press(XK_F4, send);
        send(XK_Alt_L, false);
        break;
    }
    case Close::i3Kill:
        session->run({"i3-msg", "-q", "kill"});
        break;
    case Close::swayKill:
        session->run({"swaymsg", "-q", "kill"});
        break;
    case Close::none:
        break;
    }
    if (desktop.close != Close::none)
    {
        const auto status = game->waitExit(20);
        ASSERT_TRUE(status) << "the desktop's close request did not end the game";
        EXPECT_EQ(describeStatus(*status), "exit status 0");
    }
    else
    {
        const auto status = holdBackspaceUntilExit(*game, 0, 20, keys());
        ASSERT_TRUE(status) << "Backspace did not end the game";
        EXPECT_EQ(describeStatus(*status), "exit status 0");
    }

    // Again, ended by Backspace alone: no click, the pointer left as it is.
    const Window again = startGame(game);
    ASSERT_NE(again, 0u) << "no window appeared the second time; the game's stderr:\n" << game->err();
    const auto status = holdBackspaceUntilExit(*game, 0, 20, keys());
    ASSERT_TRUE(status) << "Backspace did not end the game";
    EXPECT_EQ(describeStatus(*status), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnDesktop, ::testing::ValuesIn(desktops),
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
        startDesktop(desktops[0], screen.width, screen.height);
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

        std::unique_ptr<Game> game;
        const Window window = startGame(game, expectedX, expectedY);
        ASSERT_NE(window, 0u) << "no window appeared; the game's stderr:\n" << game->err();
        const Geometry at = rootGeometry(window);
        EXPECT_EQ(at.x, expectedX);
        EXPECT_EQ(at.y, expectedY);
        EXPECT_GE(at.y, free[1]) << "the window lies under the panel";

        // The green instructions show on the screen, at the window's corner.
        EXPECT_GT(waitForInstructionsOnScreen(at.x, at.y), 500) << "green pixels of the instructions on the screen";

        const auto status = holdBackspaceUntilExit(*game, 0);
        ASSERT_TRUE(status) << "Backspace did not end the game";
        EXPECT_EQ(describeStatus(*status), "exit status 0");
        stopXvfb();
        session.reset();
    }
}

} // namespace
