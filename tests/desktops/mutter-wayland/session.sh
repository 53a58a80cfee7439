#!/bin/sh
# GNOME on Wayland: mutter headless on a virtual monitor. ScreenCast
# streams through PipeWire, which the session runs; its session manager
# gives up when PipeWire is not listening yet.
pipewire &
until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.1; done
wireplumber &
mutter --wayland --headless --virtual-monitor 1920x1080 -- "$CONFIG/started"
