/*
 * Starts a desktop session in a scratch folder and ends it with everything it started. The
 * constructor prepares the folders, then launches the session script under its own bus with a tag
 * in the environment; programs run inside the session later get the same tag. The destructor finds
 * processes by that tag in /proc, not by parentage. Sockets are looked up in the runtime folder at
 * each call, since the compositor makes them some time after the start.
 */
#include "session.hpp"

#include "process.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

constexpr uid_t nobody = 65534;

const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

} // namespace

// Every process of the session carries a tag in its environment, so that the
// ones a session bus re-parents to init (kglobalaccel, xfconfd) end too.
Session::Session(const SessionOptions& sessionOptions) : options(sessionOptions)
{
    // Our pid keeps two test processes apart, the name two sessions of one process: pid 812 and
    // name "a" give "812-a".
    tag = "VORTHANE_DESKTOP_SESSION=" + std::to_string(getpid()) + "-" + options.name;
    for (const char* sub : {"home", "run", "config"})
    {
        fs::create_directories(dir.path / sub);
        fs::permissions(dir.path / sub, fs::perms::owner_all);
    }
    for (const fs::path& folder : options.files)
        fs::copy(folder, configDir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (options.unprivileged)
    {
        // The other user must be able to pass through the scratch folder to reach the three
        // folders handed over below.
        chmod(dir.path.c_str(), 0755);
        for (const char* sub : {"home", "run", "config"})
            if (chown((dir.path / sub).c_str(), nobody, nobody) != 0)
                throw std::runtime_error("cannot hand the session's directories over to nobody");
    }

    RunOptions run;
    run.output = dir.path / "session.log";
    run.newSession = true;
    run.withDisplay = !options.display.empty();
    run.display = options.display;
    // A bus address inherited from our own desktop would lead the session's programs to that bus.
    run.unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"};
    run.extraEnv = {tag, "HOME=" + (dir.path / "home").string(), "XDG_RUNTIME_DIR=" + runtimeDir().string(),
                    "CONFIG=" + configDir().string()};
    run.extraEnv.insert(run.extraEnv.end(), options.env.begin(), options.env.end());
    std::vector<std::string> words = {"dbus-run-session", "--", "sh", (configDir() / "session.sh").string()};
    if (options.unprivileged)
        words.insert(words.begin(), asNobody.begin(), asNobody.end());
    // The first word is the program looked up in PATH, setpriv or dbus-run-session; the rest are
    // its arguments.
    run.args.assign(words.begin() + 1, words.end());
    process = std::make_unique<Process>(onPath(words.front()), dir.path, run);
}

Session::~Session()
{
    // Until nothing tagged is left: a dying session bus can start more.
    for (int round = 0; round < 50 && endTagged() > 0; ++round)
        sleepFor(0.1);
    // The tagged processes were killed above, so this collects the status of our direct child. The
    // members go afterwards in reverse order: the process before the scratch folder it runs in.
    process->waitExit(10);
}

std::string Session::logText() const { return readFile(dir.path / "session.log"); }

std::string Session::waylandDisplay() const
{
    for (const auto& entry : fs::directory_iterator(runtimeDir()))
    {
        // The compositor keeps a lock file beside its socket: "wayland-1" is taken,
        // "wayland-1.lock" is passed over for its dot.
        std::string file = entry.path().filename().string();
        if (file.rfind("wayland-", 0) == 0 && file.find('.') == std::string::npos)
            return file;
    }
    return {};
}

std::string Session::reported(const std::string& file) const
{
    const std::string text = readFile(configDir() / file);
    // Without a newline, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\n'));
}

int Session::run(const std::vector<std::string>& words) const
{
    std::vector<std::string> argv;
    if (options.unprivileged)
        argv = asNobody;
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions run;   // with our display: i3-msg finds i3 through it
    run.extraEnv = {tag, "XDG_RUNTIME_DIR=" + runtimeDir().string(), "WAYLAND_DISPLAY=" + waylandDisplay()};
    for (const auto& entry : fs::directory_iterator(runtimeDir()))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
            run.extraEnv.push_back("SWAYSOCK=" + entry.path().string());
    const Command command(argv, configDir(), 60, run);
    // A command without a status and one ended by a signal both give -1, which no real exit code
    // can be.
    return command.status ? exitCode(*command.status).value_or(-1) : -1;
}

int Session::endTagged() const
{
    int found = 0;
    DIR* proc = opendir("/proc");
    while (const dirent* entry = proc ? readdir(proc) : nullptr)
    {
        // Names in /proc that are not numbers, such as "self" or "meminfo", become 0 and are
        // skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string environment = readFile(fs::path("/proc") / entry->d_name / "environ");
        // Entries in environ end with a NUL. Searching for it too keeps the tag "812-a" from
        // matching a process tagged "812-ab".
        if (environment.find(tag + '\0') != std::string::npos)
        {
            kill(pid, SIGKILL);
            ++found;
        }
    }
    if (proc)
        closedir(proc);
    // Counts the processes signalled in this pass; the destructor repeats until a pass finds none.
    return found;
}

} // namespace support
