#!/bin/sh
# KWin on X11. Plasma 6 starts its shortcut daemon with the session, not on
# demand, and KWin registers its shortcuts (Alt+F4) only if the daemon is
# on the bus by then: start it and wait for it (for up to 10 s). The tests
# ask KWin over the session's bus whether it composites.
echo "$DBUS_SESSION_BUS_ADDRESS" > "$CONFIG/bus"
dbus-update-activation-environment DISPLAY
for daemon in /usr/lib/*/libexec/kglobalacceld; do
    [ -x "$daemon" ] || continue
    "$daemon" &
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.kde.kglobalaccel | grep -q true && break
        sleep 0.1
    done
done
kwin_x11
