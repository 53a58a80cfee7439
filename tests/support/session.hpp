// A desktop session started headless and fresh: a script of the desktop's
// own, run by sh under dbus-run-session in a scratch folder, with a HOME,
// an XDG_RUNTIME_DIR and a CONFIG folder of its own, and everything it
// starts ended with it.
#pragma once

#include "fixtures.hpp"
#include "process.hpp"

#include <memory>

#include <string>
#include <vector>

namespace support {

struct SessionOptions
{
    std::string name;
    // Folders whose files are copied into $CONFIG before the start; the
    // session runs $CONFIG/session.sh.
    std::vector<fs::path> files;
    std::vector<std::string> env;            // NAME=value, set for the session
    std::string display;                     // DISPLAY for it; empty: none
    bool unprivileged = false;               // runs as nobody (Sway will not run as root)
};

class Session
{
public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string logText() const;             // its standard output and error
    fs::path runtimeDir() const { return dir.path / "run"; }
    fs::path configDir() const { return dir.path / "config"; }
    // The first wayland-N socket the compositor made.
    std::string waylandDisplay() const;
    // The first line of a file the session wrote into $CONFIG ("" while none).
    std::string reported(const std::string& file) const;
    // Runs a program inside the session (as its user, with its sockets): its
    // exit status, or -1.
    int run(const std::vector<std::string>& words) const;

private:
    int endTagged() const;

    SessionOptions options;
    ScratchDir dir;
    std::string tag;
    std::unique_ptr<Process> process;
};

} // namespace support
