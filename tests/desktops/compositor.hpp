// Keys and pictures through a Wayland compositor's own interfaces, the way a
// keyboard and a screen-sharing program reach it. XTest into XWayland only
// reaches X clients, never the compositor's shortcuts, and XWayland's root
// window is not what the compositor shows.
#pragma once

#include "support/support.hpp"

#include <memory>
#include <string>

namespace compositor {

class Remote
{
public:
    virtual ~Remote() = default;
    // Presses or releases a key, named by its X keysym, as a keyboard would.
    virtual void key(unsigned long keysym, bool down) = 0;
    // The whole output as the compositor shows it; an empty shot, with the
    // reason in `why`, when it cannot take one.
    virtual support::Shot screenshot(std::string& why) = 0;
    // Moves the pointer to (x, y) on the output, as a mouse would; false
    // where this way in has no pointer of its own.
    virtual bool movePointer(int /*x*/, int /*y*/) { return false; }
    // Whether its pictures show the cursor as the compositor draws it.
    virtual bool picturesShowCursor() const { return false; }
};

// mutter: a RemoteDesktop session for keys, and a ScreenCast stream of the
// primary monitor that GStreamer records through PipeWire from the start.
// `runtimeDir` is the session's XDG_RUNTIME_DIR, where its PipeWire
// listens. Throws when mutter will not give them, or sends no frame.
std::unique_ptr<Remote> mutter(const std::string& busAddress, const fs::path& runtimeDir);

// KWin: its fake-input Wayland protocol for keys and the pointer, and
// ScreenShot2 on the bus for pictures. `waylandSocket` is the compositor's
// socket, as a full path.
// Throws when KWin offers no fake input.
std::unique_ptr<Remote> kwin(const std::string& busAddress, const fs::path& waylandSocket);

// wlroots' compositors (Sway, wayfire, labwc): a virtual keyboard and a
// virtual pointer of its own, kept while this lives, and grim's screen
// copy, cursor included, for pictures. Throws when the compositor offers
// no virtual keyboard or pointer.
std::unique_ptr<Remote> wlroots(const fs::path& waylandSocket, const fs::path& runtimeDir);

// A compositor nested in an X server as one window (Weston's X11
// backend): keys pressed and the pointer moved through XTest on that server
// reach the compositor as a keyboard's and a mouse's, and the picture is
// what it shows in its window.
std::unique_ptr<Remote> nestedInX(const std::string& hostDisplay);

} // namespace compositor
