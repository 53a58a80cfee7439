#!/bin/sh
# Cinnamon itself: muffin with the panel drawn by the shell. Muffin 6 will
# not start without being told the session's type, and Cinnamon 6.6 stops
# without a system bus to ask for the keyboard layouts: a private bus
# stands in for it.
dbus-daemon --session --fork --address="unix:path=$CONFIG/system-bus"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$CONFIG/system-bus" XDG_SESSION_TYPE=x11 cinnamon --replace
