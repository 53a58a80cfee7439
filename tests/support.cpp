// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "support.hpp"


#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <thread>

// Drives a program under test from outside, on a private X server: it prepares asset files, starts
// the program as a child process, sends it fake input, and reads back its windows, pixels, output
// and exit status. A single X connection, held in file-level variables, serves most helpers, so
// startXvfb or useDisplay must succeed before anything looks at a window or sends a key. Child
// processes write to temporary files, which can be read while they still run. Conditions that take
// time to come true are polled through waitUntil, which gives up at a deadline instead of hanging.
extern char** environ;

namespace harness {
namespace {

// Null whenever there is no open connection. connect only opens one while this is null, so whoever
// closes it must also reset it.
Display* connection = nullptr;
std::string name;
// Stays -1 unless startXvfb has forked a server, which keeps stopXvfb from signalling a process
// that was never started.
pid_t xvfbPid = -1;

// Xlib's default handler ends the process on a protocol error. Windows of the program under test
// can vanish between being listed and being queried, so such errors are swallowed and callers look
// at the return values instead.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

Atom atom(const char* atomName) { return XInternAtom(connection, atomName, False); }

// About one X connection in ten fails at once on a busy machine: try again.
void connect(const std::string& displayName)
{
    // Fifty attempts with 100 ms between them allow a little over five seconds before giving up.
    for (int attempt = 0; attempt < 50 && !connection; ++attempt)
    {
        connection = XOpenDisplay(displayName.c_str());
        if (!connection)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!connection)
        throw std::runtime_error("cannot connect to the X server at " + displayName);
    name = displayName;
    setenv("DISPLAY", name.c_str(), 1);   // for our own use of the library
    XSetErrorHandler(ignoreXErrors);
}

} // namespace

// Starts the server and lets it choose a free display number itself, which it reports through a
// pipe. The parent then connects to that number, so parallel runs need not agree on one.
void startXvfb(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // A width of 1280 and a height of 720 give "1280x720x24". The depth of 24 bits matches the
    // eight bits per channel that grab unpacks.
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfbPid = fork();
    if (xvfbPid < 0)
        throw std::runtime_error("fork failed");
    if (xvfbPid == 0)
    {
        // The server gets SIGTERM if its parent dies without reaching stopXvfb, so an aborted test
        // run leaves no server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server writes its display number and a newline to this descriptor
        // once it is ready. With -noreset it keeps its state when the last client disconnects, as
        // happens between closing one connection and opening the next.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only if execlp failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file when the server
    // dies without reporting a number.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time up to the newline; each wait for a byte lasts at most 20 seconds. A
    // timeout or end of file before the first digit leaves number empty, which is the failure
    // tested below.
    while (poll(&wait, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start (is the package xvfb installed?)");
    connect(":" + number);
}

// Moves the shared connection to another display. The server started by startXvfb keeps running,
// and stopXvfb still ends it later.
void useDisplay(const std::string& displayName)
{
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    connect(displayName);
}

// Can be called twice, or without a server: the connection and the process id are both reset, so a
// second call does nothing. waitpid reaps the server so that it does not linger as a zombie.
void stopXvfb()
{
    if (connection)
        XCloseDisplay(connection);
    connection = nullptr;
    if (xvfbPid > 0)
    {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
    }
    xvfbPid = -1;
}

Display* x() { return connection; }
const std::string& displayName() { return name; }

std::string str(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// ---- Fixture assets ----------------------------------------------------------

void writeSolidPng(const fs::path& file, unsigned width, unsigned height, Rgb colour)
{
    sf::Image image;
    sfmlCompat::createImage(image, width, height,
                            sf::Color(static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                      static_cast<std::uint8_t>(colour.b)));
    // The library picks the format from the name, so save as .png and rename:
    // some fixtures are PNG data under another name.
    const std::string png = file.string() + ".fixture.png";
    if (!image.saveToFile(png))
        throw std::runtime_error("cannot write " + png);
    // The temporary name is in the same directory, so the rename stays within one file system and
    // replaces any file already there.
    fs::rename(png, file);
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// A file that is missing or cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

fs::path stagedFont() { return fs::path(VORTHANE_STAGED_ASSETS) / "chintzy.ttf"; }
fs::path gameExecutable() { return VORTHANE_GAME_EXE; }
fs::path sourceDir() { return VORTHANE_SOURCE_DIR; }

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "vorthane-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it needs the writable buffer,
    // and creates the directory under that unique name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void ScratchDir::writeAssets() const
{
    writeSolidPng(path / "VorthaneBoi.png", adeptWidth, adeptHeight, adeptColour);
    writeSolidPng(path / "robotToFix.png", robotWidth, robotHeight, robotColour);
    fs::copy_file(stagedFont(), path / "chintzy.ttf", fs::copy_options::overwrite_existing);
}

// ---- The game process --------------------------------------------------------

std::string preload(const std::string& library)
{
    // Libraries already preloaded into this process are kept after the new one: with "/b.so" set
    // here, preload("/a.so") gives "LD_PRELOAD=/a.so:/b.so". An unset or empty variable adds no
    // colon.
    const char* const ours = std::getenv("LD_PRELOAD");
    return "LD_PRELOAD=" + library + (ours && *ours ? std::string(":") + ours : std::string());
}

// Builds the environment, then forks; the child redirects its standard streams, changes directory
// and executes the program. The parent returns at once, without waiting to learn whether the exec
// worked, so a failure there shows up later as an exit status.
Game::Game(const fs::path& executable, const fs::path& workDir, const RunOptions& options)
{
    static int runs = 0;
    // The process id separates parallel test processes and the counter separates runs within one,
    // so no two live runs share an output file.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
    stdoutFile = fs::temp_directory_path() / ("vorthane-out-" + tag);
    stderrFile = fs::temp_directory_path() / ("vorthane-err-" + tag);

    // Our environment, less the display and whatever extraEnv sets anew.
    std::vector<std::string> replaced = {"DISPLAY=", "WAYLAND_DISPLAY="};
    // Entries have the form NAME=value. The prefix keeps the equals sign, so replacing "HOME="
    // does not also drop a variable such as HOMEPAGE.
    for (const auto& extra : options.extraEnv)
        replaced.push_back(extra.substr(0, extra.find('=') + 1));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const std::string& prefix) { return entry.rfind(prefix, 0) == 0; }))
            env.push_back(entry);
    }
    // DISPLAY was filtered out above, so without this line the child has none, even if this
    // process does. WAYLAND_DISPLAY stays out in both cases, so the child does not inherit a
    // desktop session's display.
    if (options.withDisplay)
        env.push_back("DISPLAY=" + name);
    env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());

    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        // SIGKILL cannot be caught or ignored, so the program does not outlive a test run that
        // crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(options.input.c_str(), O_RDONLY);
        // The files are opened before chdir, so a relative input path is resolved against the
        // parent's directory, not workDir. Status 126 marks a failed set-up and 127 a failed exec.
        if (out < 0 || err < 0 || in < 0 || chdir(workDir.c_str()) != 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (auto& entry : env)
            envp.push_back(entry.data());
        // execve takes both arrays as null-terminated lists of pointers into the strings above, so
        // env and words must stay unchanged until the call.
        envp.push_back(nullptr);
        std::vector<std::string> words{executable.string()};
        words.insert(words.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // There is no PATH search here, and a relative executable is looked up from workDir
        // because chdir has already happened.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

// Kills and reaps the program only if its exit has not been collected yet. After that the process
// id may belong to some other process and must not be signalled.
Game::~Game()
{
    if (!status)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove(stdoutFile, ignored);
    fs::remove(stderrFile, ignored);
}

// Returns the raw wait status, or nothing if the time ran out. The program is then still running,
// and the caller may go on using it or let the destructor kill it.
std::optional<int> Game::waitExit(double seconds)
{
    waitUntil([this] { return !running(); }, seconds);
    return status;
}

bool Game::running()
{
    // Once the child has been reaped, another wait4 would fail and look like "still running", so
    // the stored status answers from then on.
    if (status)
        return false;
    int raw = 0;
    // WNOHANG makes wait4 return 0 while the child runs. On exit the same call fills usage with
    // the child's resource figures, such as its peak memory.
    if (wait4(pid, &raw, WNOHANG, &usage) == pid)
    {
        status = raw;
        return false;
    }
    return true;
}

std::string Game::out() const { return readFile(stdoutFile); }
std::string Game::err() const { return readFile(stderrFile); }

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "raw wait status " + std::to_string(status);
}

// Does the PATH lookup that execve leaves out. A name containing a slash is returned as it is, and
// so is a name found nowhere.
fs::path onPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* const pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size())
    {
        // For "/usr/bin:/bin" the first round takes characters 0 to 8 and the next starts at 9,
        // where no colon is left and the end becomes the length, 13. Start is then 14 and the loop
        // ends.
        const size_t end = std::min(path.find(':', start), path.size());
        fs::path candidate = fs::path(path.substr(start, end - start)) / program;
        if (fs::exists(candidate))
            return candidate;
        start = end + 1;
    }
    return program;
}

// Runs a program to its end and keeps the result. The words must hold at least the program name;
// the rest become its arguments.
Command::Command(const std::vector<std::string>& words, const fs::path& workDir, double seconds)
{
    RunOptions options;
    options.args.assign(words.begin() + 1, words.end());
    Game run(onPath(words.front()), workDir, options);
    const auto status = run.waitExit(seconds);
    // A timeout, a signal and a non-zero exit all leave ok false. After a timeout, output holds
    // what was written so far, and the program is killed when run goes out of scope.
    ok = status && describeStatus(*status) == "exit status 0";
    output = run.out() + run.err();
}

// ---- Looking ---------------------------------------------------------------

// VORTHANE_TEST_SLOWNESS=N stretches every wait N times, for a machine that
// runs the game N times slower than a desktop (an emulated one): still a
// bound, so a hang still fails.
namespace {
double slowness()
{
    static const double factor = [] {
        const char* const set = std::getenv("VORTHANE_TEST_SLOWNESS");
        const double n = set ? std::atof(set) : 1.0;
        // Values below 1, and text that atof reads as 0, count as 1, so the variable can lengthen
        // waits but not shorten them.
        return n >= 1.0 ? n : 1.0;
    }();
    return factor;
}
} // namespace

// The condition is tested before the clock, so it runs at least once even with zero seconds, and
// again after each 10 ms sleep. The steady clock keeps changes to the system time from moving the
// deadline.
bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * slowness());
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        sleepFor(0.01);
    }
    return true;
}

// The cursor counts as visible if at least one pixel has a non-zero alpha, held in the top byte of
// its 32 bits. If the image cannot be fetched the answer is true, so a failed query is not
// mistaken for a hidden cursor.
bool cursorVisible()
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(x());
    if (!cursor)
        return true;
    bool visible = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        visible = visible || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return visible;
}

Shot readPng(const fs::path& file)
{
    Shot shot;
    sf::Image image;
    // An unreadable file returns the default Shot, so callers tell failure from the result and not
    // from an exception.
    if (!image.loadFromFile(file.string()))
        return shot;
    shot.width = static_cast<int>(image.getSize().x);
    shot.height = static_cast<int>(image.getSize().y);
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px)
        {
            const sf::Color c = sfmlCompat::getPixel(image, static_cast<unsigned>(px), static_cast<unsigned>(py));
            shot.pixels.push_back({c.r, c.g, c.b});
        }
    return shot;
}

// Polls the direct children of the root for a viewable window larger than one pixel each way and
// not titled "harness". Returns 0 if none appears in time.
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

// Depth-first search that returns the first viewable window with exactly this title, or 0. Unlike
// findGameWindow it descends, so it also finds a window placed inside another one. Children of a
// window that is not viewable are skipped with it.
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
    // A window's own attributes give its position relative to its parent; translating its corner
    // (0, 0) gives the position on the screen, which the fake pointer events need.
    XTranslateCoordinates(connection, w, DefaultRootWindow(connection), 0, 0, &rootX, &rootY, &child);
    return {rootX, rootY, attributes.width, attributes.height};
}

// Returns the property's raw bytes, or an empty string if it is absent or has another type. At
// most 1024 four-byte units are requested.
std::string property(Window w, const char* propertyName, const char* type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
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

Shot grab(Window w) { return grab(connection, w); }

Shot grab(Display* display, Window w)
{
    Shot shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, w, &attributes))
        return shot;
    // This fails for a window that is not viewable or lies partly off the screen; the null image
    // then becomes an empty Shot.
    XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px)
        {
            const unsigned long p = XGetPixel(image, px, py);
            // Pixels are stored row by row. A value of 0x00ff00 unpacks to red 0, green 255, blue
            // 0.
            shot.pixels[static_cast<size_t>(py) * shot.width + px] =
                Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
        }
    XDestroyImage(image);
    return shot;
}

// Counts pure green pixels in a 600 by 200 area starting at (left, top) until more than 500 are
// found. The last count is returned even after a timeout, so the caller compares it with the
// threshold itself.
int waitForInstructionsOnScreen(int left, int top, double seconds)
{
    int green = 0;
    waitUntil(
        [&] {
            const Shot screen = grab(DefaultRootWindow(connection));
            green = 0;
            for (int py = 0; py < 200; ++py)
                for (int px = 0; px < 600; ++px)
                    green += screen.at(left + px, top + py) == Rgb{0, 255, 0};
            return green > 500;
        },
        seconds);
    return green;
}

// Create the watch before starting the program, because only events that happen after the
// selection are reported. XSync makes sure the server has processed the selection before the
// constructor returns.
MapWatch::MapWatch()
{
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    XSync(connection, False);
}

MapWatch::~MapWatch()
{
    XSelectInput(connection, DefaultRootWindow(connection), NoEventMask);
    XSync(connection, False);
}

// Counts how often windows directly under the root were mapped, leaving out those one pixel or
// less in either direction. The events are consumed, so a second call counts only later maps.
int MapWatch::mappedWindows()
{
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

void Shot::save(const fs::path& file) const
{
    sf::Image image;
    sfmlCompat::createImage(image, static_cast<unsigned>(width), static_cast<unsigned>(height), sf::Color::Black);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const Rgb c = at(px, py);
            sfmlCompat::setPixel(image, static_cast<unsigned>(px), static_cast<unsigned>(py),
                                 sf::Color(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                           static_cast<std::uint8_t>(c.b)));
        }
    if (!image.saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
}

// ---- Input -----------------------------------------------------------------

void movePointer(int rootX, int rootY)
{
    // Screen -1 means the one the pointer is on. The XSync after it returns only when the server
    // has handled the motion, so a following key press finds the pointer in place.
    XTestFakeMotionEvent(connection, -1, rootX, rootY, CurrentTime);
    XSync(connection, False);
}

void press(unsigned long keysym, const KeySender& send)
{
    send(keysym, true);
    // The key stays down long enough for a program that checks the keyboard once per frame to
    // notice it.
    sleepFor(0.15);
    send(keysym, false);
}

void key(unsigned long keysym, bool down)
{
    // Only the key's code is sent, without modifiers, so a keysym that needs Shift arrives as the
    // unshifted key.
    XTestFakeKeyEvent(connection, XKeysymToKeycode(connection, keysym), down ? True : False, CurrentTime);
    XSync(connection, False);
}

// Without a window manager, X by default sends keys to the window under the pointer, so this has
// to come before keyboard input. A window at (100, 50) sized 800x600 puts the pointer at (500,
// 350).
void pointAtMiddle(Window window)
{
    const Geometry where = rootGeometry(window);
    movePointer(where.x + where.width / 2, where.y + where.height / 2);
}

std::optional<int> holdBackspaceUntilExit(Game& game, Window window, double seconds, const KeySender& send)
{
    if (window)
        pointAtMiddle(window);
    send(XK_BackSpace, true);
    const auto status = game.waitExit(seconds);
    // The key is released even if the program did not exit in time; otherwise it would stay down
    // on the server and affect whatever runs next.
    send(XK_BackSpace, false);
    return status;
}

std::optional<int> answerDialog(Game& process, Window dialog, double seconds)
{
    pointAtMiddle(dialog);
    press(XK_Return);
    return process.waitExit(seconds);
}

// Sends the message a window manager sends when the user clicks the close button. The program
// decides what to do with it, so this neither destroys the window nor waits for an exit.
void requestClose(Window window)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atom("WM_PROTOCOLS");
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, window, False, NoEventMask, &request);
    XSync(connection, False);
}

void xSync() { XSync(connection, False); }

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace harness
