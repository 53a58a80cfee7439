// wlroots' compositors' way in: a virtual keyboard and pointer of our
// own, and grim's screen copy for pictures.

#include "compositor.hpp"
#include "compositor_keys.hpp"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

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

} // namespace

std::unique_ptr<Remote> wlroots(const fs::path& waylandSocket, const fs::path& runtimeDir)
{
    return std::make_unique<Wlroots>(waylandSocket, runtimeDir);
}

} // namespace compositor
