// The session bus, as mutter's and KWin's ways in reach it.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace compositor {

// Opens a private connection to a message bus and makes blocking calls on it, turning a GError
// into a std::runtime_error with the same message. Bus owns the connection, while call only
// borrows it. The reply from call belongs to the caller, who unrefs it or hands it to pathFrom,
// which consumes it.
struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Bus = std::unique_ptr<GDBusConnection, Unref>;

inline Bus connectToBus(const std::string& address)
{
    GError* error = nullptr;
    // The message-bus flag makes GIO send the Hello that a bus demands before other calls.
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
inline GVariant* call(GDBusConnection* bus, const char* service, const std::string& path, const char* interface,
                      const char* method, GVariant* arguments, const char* replyType = nullptr)
{
    GError* error = nullptr;
    // Waits at most 10000 ms; floating arguments are consumed, and a reply not matching replyType
    // counts as failure.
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
inline std::string pathFrom(GVariant* reply)
{
    const char* path = nullptr;
    // &o borrows from the reply, so the path is copied before the unref.
    g_variant_get(reply, "(&o)", &path);
    std::string copy = path;
    g_variant_unref(reply);
    return copy;
}

// Floating, so the enclosing g_variant_new takes it over; with no children, the element type must
// be given.
inline GVariant* noOptions() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }


} // namespace compositor
