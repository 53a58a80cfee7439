// mutter's way in: a RemoteDesktop session for keys, a ScreenCast stream
// recorded through PipeWire for pictures.

#include "compositor.hpp"
#include "compositor_dbus.hpp"

#include <gio/gunixfdlist.h>

#include <X11/keysym.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace compositor {
namespace {

constexpr const char* remoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* screenCast = "org.gnome.Mutter.ScreenCast";

class Mutter : public Remote
{
public:
    Mutter(const std::string& busAddress, const fs::path& runtimeDir) : bus(connectToBus(busAddress))
    {
        // Both sessions live as long as this connection.
        keys = pathFrom(call(bus.get(), remoteDesktop, "/org/gnome/Mutter/RemoteDesktop", remoteDesktop, "CreateSession",
                             nullptr, "(o)"));
        const std::string cast = pathFrom(call(bus.get(), screenCast, "/org/gnome/Mutter/ScreenCast", screenCast,
                                               "CreateSession", g_variant_new("(@a{sv})", noOptions()), "(o)"));
        // An empty connector name records the primary monitor.
        const std::string stream =
            pathFrom(call(bus.get(), screenCast, cast, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                          g_variant_new("(s@a{sv})", "", noOptions()), "(o)"));
        g_dbus_connection_signal_subscribe(bus.get(), nullptr, "org.gnome.Mutter.ScreenCast.Stream",
                                           "PipeWireStreamAdded", stream.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                           streamAdded, &node, nullptr);
        g_variant_unref(call(bus.get(), remoteDesktop, keys, "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr));
        g_variant_unref(call(bus.get(), screenCast, cast, "org.gnome.Mutter.ScreenCast.Session", "Start", nullptr));
        // The signal comes on the thread-default main context.
        for (int round = 0; round < 100 && node == 0; ++round)
        {
            while (g_main_context_iteration(nullptr, FALSE))
                ;
            if (node == 0)
                support::sleepFor(0.05);
        }
        if (node == 0)
            throw std::runtime_error("mutter's screen cast never named its PipeWire stream");

        // Recorded from now on, before the game starts: a stream first
        // joined while mutter is busy with a game that draws without pause
        // can wait many seconds for its format. Read all along, mutter 43
        // also keeps its memory steady; unread, it grew by half a gigabyte a
        // second. Four frames a second are enough to look at, and keep
        // mutter's copying down.
        support::RunOptions options;
        options.args = {"-q", "pipewiresrc", "path=" + std::to_string(node), "!", "video/x-raw,max-framerate=4/1",
                        "!", "videoconvert", "!", "pngenc", "compression-level=1", "!", "multifilesink",
                        "location=" + (frames.path / "frame-%05d.png").string(), "max-files=3"};
        options.extraEnv = {"XDG_RUNTIME_DIR=" + runtimeDir.string()};
        recorder = std::make_unique<support::Process>(support::onPath("gst-launch-1.0"), frames.path, options);
        std::string why;
        if (!support::waitUntil([&] { return screenshot(why).width > 0; }, 10))
            throw std::runtime_error("mutter's screen cast sent no frame in 10 s: " + why);
    }

    void key(unsigned long keysym, bool down) override
    {
        g_variant_unref(call(bus.get(), remoteDesktop, keys, "org.gnome.Mutter.RemoteDesktop.Session",
                             "NotifyKeyboardKeysym",
                             g_variant_new("(ub)", static_cast<guint32>(keysym), down ? TRUE : FALSE)));
    }

    // The newest frame recorded.
    support::Shot screenshot(std::string& why) override
    {
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(frames.path))
            if (entry.path().extension() == ".png" && entry.path().filename() > newest.filename())
                newest = entry.path();
        support::Shot shot = newest.empty() ? support::Shot{} : support::readPng(newest);
        if (shot.width == 0)
            why = "no whole frame recorded yet; GStreamer says:\n" + recorder->err();
        return shot;
    }

private:
    static void streamAdded(GDBusConnection*, const char*, const char*, const char*, const char*,
                            GVariant* parameters, gpointer node)
    {
        g_variant_get(parameters, "(u)", static_cast<guint32*>(node));
    }

    Bus bus;
    std::string keys;
    guint32 node = 0;
    support::ScratchDir frames;
    std::unique_ptr<support::Process> recorder;   // GStreamer, writing the frames as they come
};

} // namespace

std::unique_ptr<Remote> mutter(const std::string& busAddress, const fs::path& runtimeDir)
{
    return std::make_unique<Mutter>(busAddress, runtimeDir);
}

} // namespace compositor
