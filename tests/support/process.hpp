// Child processes: the game, the tools the tests drive (gst-launch, grim,
// lintian, a desktop session, Xvfb), each started the same way, and their
// wait statuses.
#pragma once

#include <csignal>

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace support {

// "LD_PRELOAD=library" (several joined by ':'), keeping whatever we preload
// ourselves (the sanitizer run does) after it. The loader splits the list at
// spaces too, so a library whose path has one (a clone in "My Games") is
// preloaded through a link to it in /tmp.
std::string preload(const std::string& library);

// The non-empty parts of `text` between `separator`s.
std::vector<std::string> split(const std::string& text, char separator);

struct RunOptions
{
    std::vector<std::string> args;           // after the program's name
    bool withDisplay = true;                 // DISPLAY: `display`, or our own X server's
    std::string display;
    std::vector<std::string> extraEnv;       // NAME=value, replacing ours
    std::vector<std::string> unsetEnv;       // names left out of the child's environment
    fs::path input = "/dev/null";            // standard input
    // Both output streams into this file (kept), instead of two temporary
    // files; or onto this descriptor (a terminal), instead of any file.
    fs::path output;
    int outputFd = -1;
    int keepFd = -1;                         // a descriptor the child keeps open (Xvfb's -displayfd)
    bool newSession = false;                 // its own session, so that a terminal or a group is its own
    int deathSignal = SIGKILL;               // sent to it when the test process dies
};

// A program started as a child in `workDir`, with our environment less
// the display (unless asked for), its output kept for the test to read.
class Process
{
public:
    Process(const fs::path& executable, const fs::path& workDir, const RunOptions& options = {});
    ~Process();                              // kills the process if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits for the process to end; the raw wait status, or nothing on timeout.
    std::optional<int> waitExit(double seconds);
    bool running();
    std::string out() const;                 // everything written to standard output
    std::string err() const;

    pid_t pid = -1;
    fs::path stdoutFile, stderrFile;
    std::optional<int> status;
    rusage usage{};                          // the process's own, once it has ended

private:
    bool removeOutput = true;
};

// "exit status 0", "killed by signal Segmentation fault", ...
std::string describeStatus(int status);
// The exit code of a process that exited; nothing when a signal ended it.
std::optional<int> exitCode(int status);
// True when the process ended in time with exit code `code`.
bool exitedWith(const std::optional<int>& status, int code);

// A program's full path, looked up in PATH when the name has no slash.
fs::path onPath(const std::string& program);

// Runs a command (its first word looked up in PATH) to its end; its output,
// both streams, is kept for failure messages.
struct Command
{
    explicit Command(const std::vector<std::string>& words, const fs::path& workDir = fs::temp_directory_path(),
                     double seconds = 300, const RunOptions& base = {});
    bool ok = false;         // it ended with status 0 in time
    std::optional<int> status;
    std::string output;
};

// ---- Waiting -----------------------------------------------------------------

// Checks `condition` until it holds or `seconds` pass (stretched on a slow,
// emulated machine: VORTHANE_TEST_SLOWNESS).
bool waitUntil(const std::function<bool()>& condition, double seconds);
void sleepFor(double seconds);

} // namespace support
