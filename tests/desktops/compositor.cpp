#include "compositor.hpp"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

namespace compositor {
namespace {

struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Bus = std::unique_ptr<GDBusConnection, Unref>;

Bus connectToBus(const std::string& address)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus)
    {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot reach the session bus at " + address + ": " + message);
    }
    return Bus(bus);
}

// A method call that must succeed: its reply, or an exception that says why.
GVariant* call(GDBusConnection* bus, const char* service, const std::string& path, const char* interface,
               const char* method, GVariant* arguments, const char* replyType = nullptr)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path.c_str(), interface, method, arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply)
    {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error(std::string(interface) + "." + method + " failed: " + message);
    }
    return reply;
}

// The object path that a call answers with.
std::string pathFrom(GVariant* reply)
{
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string copy = path;
    g_variant_unref(reply);
    return copy;
}

GVariant* noOptions() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// ---- mutter ------------------------------------------------------------------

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

// ---- KWin --------------------------------------------------------------------

// Fake input sends the kernel's key codes, as a keyboard does.
unsigned evdevCode(unsigned long keysym)
{
    static const std::map<unsigned long, unsigned> codes = {
        {XK_BackSpace, KEY_BACKSPACE}, {XK_Shift_L, KEY_LEFTSHIFT}, {XK_Alt_L, KEY_LEFTALT}, {XK_F4, KEY_F4}};
    const auto found = codes.find(keysym);
    if (found == codes.end())
        throw std::invalid_argument("no key code for keysym " + std::to_string(keysym));
    return found->second;
}

class Kwin : public Remote
{
public:
    Kwin(const std::string& busAddress, const fs::path& waylandSocket) : bus(connectToBus(busAddress))
    {
        display = wl_display_connect(waylandSocket.c_str());
        if (!display)
            throw std::runtime_error("cannot connect to KWin at " + waylandSocket.string());
        wl_registry* registry = wl_display_get_registry(display);
        static const wl_registry_listener listener = {
            [](void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
                if (std::string(interface) == org_kde_kwin_fake_input_interface.name && version >= 4)
                    static_cast<Kwin*>(self)->fakeInput = static_cast<org_kde_kwin_fake_input*>(
                        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
        if (!fakeInput)
        {
            wl_display_disconnect(display);
            throw std::runtime_error("KWin offers no fake input (version 4); it needs "
                                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
        }
        org_kde_kwin_fake_input_authenticate(fakeInput, "Vorthane Run! tests", "to press the game's keys");
        wl_display_roundtrip(display);
    }

    ~Kwin() override
    {
        org_kde_kwin_fake_input_destroy(fakeInput);
        wl_display_disconnect(display);
    }

    void key(unsigned long keysym, bool down) override
    {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, evdevCode(keysym),
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
    }

    // KWin 6.7 lets XWayland's XTest move its pointer only once the user has
    // said yes in a dialog of its own, which may take the focus from the
    // game: the pointer goes through fake input, as the keys do.
    bool movePointer(int x, int y) override
    {
        org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(x), wl_fixed_from_int(y));
        return wl_display_roundtrip(display) >= 0;
    }

    // ScreenShot2 writes the raw image into a pipe that we hand it, while
    // the reply carries its size and layout.
    support::Shot screenshot(std::string& why) override
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        std::string bytes;
        std::thread reader([&bytes, in = fds[0]] {
            char buffer[65536];
            for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<size_t>(n));
            close(in);
        });
        GUnixFDList* handed = g_unix_fd_list_new_from_array(&fds[1], 1);   // takes the write end
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            bus.get(), "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
            g_variant_new("(@a{sv}h)", noOptions(), 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000,
            handed, nullptr, nullptr, &error);
        g_object_unref(handed);   // our copy of the write end closes with it
        reader.join();
        if (!reply)
        {
            why = std::string("KWin's ScreenShot2 took no picture: ") + error->message;
            g_error_free(error);
            return {};
        }
        guint32 width = 0, height = 0, stride = 0, format = 0;
        GVariant* results = g_variant_get_child_value(reply, 0);
        g_variant_lookup(results, "width", "u", &width);
        g_variant_lookup(results, "height", "u", &height);
        g_variant_lookup(results, "stride", "u", &stride);
        g_variant_lookup(results, "format", "u", &format);
        g_variant_unref(results);
        g_variant_unref(reply);
        return fromQImage(bytes, static_cast<int>(width), static_cast<int>(height), stride, format, why);
    }

private:
    // The QImage formats KWin hands out: 4, 5 and 6 are 32-bit ARGB words
    // (B, G, R, A in memory here); 16, 17 and 18 are R, G, B, A bytes.
    static support::Shot fromQImage(const std::string& bytes, int width, int height, guint32 stride,
                                    guint32 format, std::string& why)
    {
        const bool argbWords = format >= 4 && format <= 6, rgbaBytes = format >= 16 && format <= 18;
        if (!argbWords && !rgbaBytes)
        {
            why = "KWin's picture has QImage format " + std::to_string(format) + ", which this test cannot read";
            return {};
        }
        if (width <= 0 || height <= 0 || stride < static_cast<guint32>(width) * 4 ||
            bytes.size() < static_cast<size_t>(stride) * static_cast<size_t>(height))
        {
            why = "KWin's picture is cut short: " + std::to_string(bytes.size()) + " bytes for " +
                  std::to_string(width) + " x " + std::to_string(height);
            return {};
        }
        support::Shot shot;
        shot.width = width;
        shot.height = height;
        shot.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
            {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) +
                                static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
                shot.pixels.push_back(argbWords ? support::Rgb{p[2], p[1], p[0]} : support::Rgb{p[0], p[1], p[2]});
            }
        return shot;
    }

    Bus bus;
    wl_display* display = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

// ---- wlroots' compositors ---------------------------------------------------

// A virtual keyboard of our own, made once and kept: a headless seat has no
// keyboard, and one that comes and goes with every key (as a program such as
// wtype makes) leaves an XWayland window without focus. A virtual pointer
// the same way: with it the seat has a pointer, and the compositor draws
// the cursor the window asks for. Pictures come from grim, through the
// screen-copy protocol, with the cursor as the player sees it.
class Wlroots : public Remote
{
public:
    Wlroots(const fs::path& waylandSocket, const fs::path& runtimeDir)
        : socket(waylandSocket), runtimeDir(runtimeDir)
    {
        display = wl_display_connect(waylandSocket.c_str());
        if (!display)
            throw std::runtime_error("cannot connect to the compositor at " + waylandSocket.string());
        wl_registry* registry = wl_display_get_registry(display);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<Wlroots*>(data);
                const std::string offered = interface;
                if (offered == zwp_virtual_keyboard_manager_v1_interface.name)
                    self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
                else if (offered == zwlr_virtual_pointer_manager_v1_interface.name)
                    self->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
                else if (offered == wl_seat_interface.name && !self->seat)
                    self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (offered == wl_output_interface.name && !self->output)
                    self->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
        // The output's size, as it changes (labwc's is set after it starts):
        // an absolute motion is a fraction of it. Bound as version 1, the
        // output sends its geometry and modes only.
        static const wl_output_listener outputListener = [] {
            wl_output_listener events{};
            events.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                                 const char*, int32_t) {};
            events.mode = [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
                auto* self = static_cast<Wlroots*>(data);
                if (flags & WL_OUTPUT_MODE_CURRENT)
                {
                    self->outputWidth = static_cast<uint32_t>(width);
                    self->outputHeight = static_cast<uint32_t>(height);
                }
            };
            return events;
        }();
        if (output)
            wl_output_add_listener(output, &outputListener, this);
        if (!manager || !pointerManager || !seat || !output)
        {
            wl_display_disconnect(display);
            throw std::runtime_error(std::string("the compositor offers no ") +
                                     (!seat     ? "seat"
                                      : !output ? "output"
                                      : !manager ? "virtual keyboard"
                                                 : "virtual pointer"));
        }
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
        sendKeymap();
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
        if (wl_display_roundtrip(display) < 0)
            throw std::runtime_error("the compositor refused the virtual keyboard or pointer");
    }

    ~Wlroots() override
    {
        zwlr_virtual_pointer_v1_destroy(pointer);
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
        zwp_virtual_keyboard_v1_destroy(keyboard);
        zwp_virtual_keyboard_manager_v1_destroy(manager);
        wl_output_destroy(output);
        wl_seat_destroy(seat);
        wl_display_disconnect(display);
    }

    void key(unsigned long keysym, bool down) override
    {
        zwp_virtual_keyboard_v1_key(keyboard, ++time, evdevCode(keysym),
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // The compositor takes the modifiers as the client says they are.
        const uint32_t bit = keysym == XK_Shift_L ? 1u : keysym == XK_Alt_L ? 8u : 0u;   // Shift, Mod1
        if (bit)
        {
            modifiers = down ? modifiers | bit : modifiers & ~bit;
            zwp_virtual_keyboard_v1_modifiers(keyboard, modifiers, 0, 0, 0);
        }
        wl_display_roundtrip(display);
    }

    // On the first output, which is the only one, at its size of now: its
    // last mode change may still wait to be read.
    bool movePointer(int x, int y) override
    {
        if (wl_display_roundtrip(display) < 0)
            return false;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, ++time, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                outputWidth, outputHeight);
        zwlr_virtual_pointer_v1_frame(pointer);
        return wl_display_roundtrip(display) >= 0;
    }

    bool picturesShowCursor() const override { return true; }

    support::Shot screenshot(std::string& why) override
    {
        const fs::path file = pictures.path / "screen.png";
        fs::remove(file);
        support::RunOptions options;
        options.args = {"-c", file.string()};
        options.withDisplay = false;
        options.extraEnv = {"WAYLAND_DISPLAY=" + socket.string(), "XDG_RUNTIME_DIR=" + runtimeDir.string()};
        support::Process grim(support::onPath("grim"), pictures.path, options);
        const auto status = grim.waitExit(10);
        support::Shot shot = support::readPng(file);
        if (shot.width == 0)
            why = "grim took no picture (" + (status ? support::describeStatus(*status) : "still running") +
                  "): " + grim.err();
        return shot;
    }

private:
    // The keymap a US keyboard has, handed over as a file.
    void sendKeymap()
    {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const xkb_rule_names us = {"evdev", "pc105", "us", "", ""};
        xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        if (!text)
            throw std::runtime_error("xkbcommon made no US keymap");
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("vorthane-keymap", MFD_CLOEXEC);
        const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
        std::free(text);
        if (!written)
            throw std::runtime_error("cannot write the keymap for the virtual keyboard");
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
        close(fd);
    }

    fs::path socket, runtimeDir;
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    uint32_t outputWidth = 1, outputHeight = 1;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    uint32_t time = 0, modifiers = 0;
    support::ScratchDir pictures;
};

// ---- A compositor nested in X -----------------------------------------------

class NestedInX : public Remote
{
public:
    explicit NestedInX(const std::string& hostDisplay) : display(XOpenDisplay(hostDisplay.c_str()))
    {
        if (!display)
            throw std::runtime_error("cannot connect to the X server the compositor runs in, " + hostDisplay);
        // With no window manager there, the keyboard follows the pointer:
        // it stays in the middle, over the compositor's window. (Moved while
        // the game runs, Weston 10 tells the game where it went wrongly.)
        const int screen = DefaultScreen(display);
        XWarpPointer(display, None, RootWindow(display, screen), 0, 0, 0, 0, DisplayWidth(display, screen) / 2,
                     DisplayHeight(display, screen) / 2);
        XSync(display, False);
    }

    ~NestedInX() override { XCloseDisplay(display); }

    void key(unsigned long keysym, bool down) override
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
        XSync(display, False);
    }

    bool movePointer(int x, int y) override
    {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
        return true;
    }

    support::Shot screenshot(std::string& why) override
    {
        support::Shot shot = support::grab(display, DefaultRootWindow(display));
        if (shot.width == 0)
            why = "the X server the compositor runs in gave no picture";
        return shot;
    }

private:
    Display* display;
};

} // namespace

std::unique_ptr<Remote> mutter(const std::string& busAddress, const fs::path& runtimeDir)
{
    return std::make_unique<Mutter>(busAddress, runtimeDir);
}

std::unique_ptr<Remote> kwin(const std::string& busAddress, const fs::path& waylandSocket)
{
    return std::make_unique<Kwin>(busAddress, waylandSocket);
}

std::unique_ptr<Remote> wlroots(const fs::path& waylandSocket, const fs::path& runtimeDir)
{
    return std::make_unique<Wlroots>(waylandSocket, runtimeDir);
}

std::unique_ptr<Remote> nestedInX(const std::string& hostDisplay)
{
    return std::make_unique<NestedInX>(hostDisplay);
}

} // namespace compositor
