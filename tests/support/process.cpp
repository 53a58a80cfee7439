/*
 * Runs programs as child processes with a chosen environment, folder and streams, and waits for
 * them within a time limit. The Process constructor forks and executes; waitExit polls running(),
 * which reaps the child and stores its wait status. That status is the shared state: while it is
 * empty the pid still belongs to our child, and the destructor kills and reaps it. Command wraps a
 * Process for a single run and collects its output. The time limits all pass through waitUntil,
 * which stretches them on slow machines.
 */
#include "process.hpp"

#include "fixtures.hpp"
#include "xserver.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Our environment, less the display, what `options` leaves out and what it sets anew.
std::vector<std::string> childEnvironment(const RunOptions& options)
{
    std::vector<std::string> replaced = {"DISPLAY=", "WAYLAND_DISPLAY="};
    // The prefix keeps its equals sign, so replacing HOME= leaves a variable such as HOMEPAGE
    // alone.
    for (const auto& extra : options.extraEnv)
        replaced.push_back(extra.substr(0, extra.find('=') + 1));
    for (const auto& name : options.unsetEnv)
        replaced.push_back(name + "=");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const std::string& prefix) { return startsWith(entry, prefix); }))
            env.push_back(entry);
    }
    if (options.withDisplay)
        env.push_back("DISPLAY=" + (options.display.empty() ? displayName() : options.display));
    env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
    return env;
}

// The result points into `words`, which must outlive it unchanged; execve needs the closing null.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    std::vector<char*> result;
    result.reserve(words.size() + 1);
    for (auto& word : words)
        result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

namespace {

// The path itself where the loader can read it in a list, else a link to it
// in /tmp, named after the path (made under another name and renamed into
// place, so that tests starting side by side agree).
std::string preloadable(const std::string& path)
{
    // The loader splits LD_PRELOAD at spaces as well as colons; preload() has already split at the
    // colons.
    if (path.find_first_of(" \t") == std::string::npos)
        return path;
    // The hash keeps apart libraries that share a file name but lie in different folders.
    const fs::path link = fs::path("/tmp") / ("vorthane-preload-" + std::to_string(std::hash<std::string>{}(path)) + "-" +
                                              fs::path(path).filename().string());
    const std::string named = link.filename().string();
    // The link ends in the library's own file name, so a space there would remain in the link too.
    if (named.find_first_of(" \t") != std::string::npos)
        throw std::runtime_error("cannot preload " + path + ": its file name has a space");
    std::error_code ignored;
    if (fs::read_symlink(link, ignored) == fs::path(path))
        return link.string();
    const fs::path made = link.string() + "." + std::to_string(getpid());
    // A leftover under this name would make create_symlink fail.
    fs::remove(made, ignored);
    fs::create_symlink(path, made);
    // The rename replaces any old link in one step, so another process never finds the name
    // missing.
    fs::rename(made, link);
    return link.string();
}

} // namespace

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < text.size())
    {
        // Clamping npos to the size lets the last part end the loop. Empty parts are dropped:
        // "a::b" gives "a" and "b".
        const std::size_t to = std::min(text.find(separator, from), text.size());
        if (to > from)
            parts.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

std::string preload(const std::string& library)
{
    std::string list;
    for (const std::string& path : split(library, ':'))
        list += (list.empty() ? "" : ":") + preloadable(path);
    const char* const ours = std::getenv("LD_PRELOAD");
    // An empty LD_PRELOAD counts as unset, so no stray colon is added.
    return "LD_PRELOAD=" + list + (ours && *ours ? std::string(":") + ours : std::string());
}

Process::Process(const fs::path& executable, const fs::path& workDir, const RunOptions& options)
{
    static int runs = 0;
    // The pid separates test processes running side by side, the counter the runs within one.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
    if (!options.output.empty())
    {
        stdoutFile = stderrFile = options.output;
        // A file the caller named is left in place for the caller; only our temporary ones are
        // removed.
        removeOutput = false;
    }
    else
    {
        stdoutFile = fs::temp_directory_path() / ("vorthane-out-" + tag);
        stderrFile = fs::temp_directory_path() / ("vorthane-err-" + tag);
    }
    std::vector<std::string> env = childEnvironment(options);
    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), options.args.begin(), options.args.end());

    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        if (options.newSession)
            setsid();
        // Has the kernel signal the child when its parent dies, so an aborted test does not leave
        // it running.
        prctl(PR_SET_PDEATHSIG, options.deathSignal);
        int out = options.outputFd, err = options.outputFd;
        if (out < 0)
        {
            // The files are opened before chdir, so relative paths count from the test's folder,
            // not from workDir.
            out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Sharing one descriptor shares its file offset, so the two streams do not overwrite
            // each other.
            err = options.output.empty() ? open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : out;
        }
        const int in = open(options.input.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(workDir.c_str()) != 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Runs after dup2, which still needs the opened descriptors. Closing the rest keeps the
        // child from holding inherited files and sockets, such as our X connection.
        for (int fd = 3; fd < 256; ++fd)
            if (fd != options.keepFd)
                close(fd);
        auto argv = pointers(words);
        auto envp = pointers(env);
        // execve does not search PATH, and a relative executable is resolved from workDir by now.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Process::~Process()
{
    if (!status)
    {
        kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie stays behind.
        waitpid(pid, nullptr, 0);
    }
    if (removeOutput)
    {
        std::error_code ignored;
        fs::remove(stdoutFile, ignored);
        fs::remove(stderrFile, ignored);
    }
}

std::optional<int> Process::waitExit(double seconds)
{
    // The result can be ignored: on timeout `status` is simply still empty.
    waitUntil([this] { return !running(); }, seconds);
    return status;
}

bool Process::running()
{
    // A reaped pid may be given to another process, so it is never waited for again.
    if (status)
        return false;
    int raw = 0;
    // WNOHANG makes wait4 return 0 at once while the child runs; at its end it also fills in
    // `usage`.
    if (wait4(pid, &raw, WNOHANG, &usage) == pid)
    {
        status = raw;
        return false;
    }
    return true;
}

std::string Process::out() const { return readFile(stdoutFile); }
// With a shared file out() already has both streams, so returning it here would double the text.
std::string Process::err() const { return stderrFile == stdoutFile ? std::string() : readFile(stderrFile); }

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "raw wait status " + std::to_string(status);
}

std::optional<int> exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A process killed by a signal has no exit code, so it matches none in exitedWith.
    return std::nullopt;
}

bool exitedWith(const std::optional<int>& status, int code) { return status && exitCode(*status) == code; }

fs::path onPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* const pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= also visits an empty last entry: "/usr/bin:" tries /usr/bin, then the bare name in
    // the current folder.
    while (start <= path.size())
    {
        const size_t end = std::min(path.find(':', start), path.size());
        fs::path candidate = fs::path(path.substr(start, end - start)) / program;
        if (fs::exists(candidate))
            return candidate;
        start = end + 1;
    }
    return program;
}

Command::Command(const std::vector<std::string>& words, const fs::path& workDir, double seconds, const RunOptions& base)
{
    RunOptions options = base;
    // Needs at least one word; the rest replace any arguments in `base`.
    options.args.assign(words.begin() + 1, words.end());
    Process run(onPath(words.front()), workDir, options);
    status = run.waitExit(seconds);
    ok = exitedWith(status, 0);
    // Must be read while `run` lives, since its destructor removes the temporary files.
    output = run.out() + run.err();
}

// ---- Waiting -----------------------------------------------------------------

// VORTHANE_TEST_SLOWNESS=N stretches every wait N times, for a machine that
// runs the game N times slower than a desktop (an emulated one): still a
// bound, so a hang still fails.
namespace {
double slowness()
{
    // Read once, on the first wait. Unset, unreadable or below 1 gives 1; with 4, a wait of 20
    // seconds may last 80.
    static const double factor = [] {
        const char* const set = std::getenv("VORTHANE_TEST_SLOWNESS");
        const double n = set ? std::atof(set) : 1.0;
        return n >= 1.0 ? n : 1.0;
    }();
    return factor;
}
} // namespace

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * slowness());
    // The condition is tested before the clock, so one that already holds passes even with 0
    // seconds.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        sleepFor(0.01);
    }
    return true;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace support
