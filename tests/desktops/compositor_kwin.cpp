// KWin's way in: its fake-input Wayland protocol for keys and the pointer,
// ScreenShot2 on the session bus for pictures.

#include "compositor.hpp"
#include "compositor_dbus.hpp"
#include "compositor_keys.hpp"

#include "fake-input-client-protocol.h"

#include <gio/gunixfdlist.h>
#include <wayland-client.h>

#include <X11/keysym.h>

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

namespace compositor {
namespace {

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

} // namespace

std::unique_ptr<Remote> kwin(const std::string& busAddress, const fs::path& waylandSocket)
{
    return std::make_unique<Kwin>(busAddress, waylandSocket);
}

} // namespace compositor
