#!/bin/sh
# KDE Plasma on Wayland: a copy of kwin_wayland, without the file
# capability (cap_sys_resource) that a container refuses to grant. Where it
# falls back to QPainter (no GPU), it says so only in its log: tell writes
# $CONFIG/fallback then.
cp "$(command -v kwin_wayland)" "$CONFIG/"
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$CONFIG/kwin_wayland" --virtual --xwayland --width 1920 --height 1080 "$CONFIG/started" 2>&1 |
    sh "$CONFIG/tell" "Configured compositor not supported by Platform" fallback
