#!/bin/sh
# KDE Plasma on Wayland: a copy of kwin_wayland, without the file
# capability (cap_sys_resource) that a container refuses to grant.
cp "$(command -v kwin_wayland)" "$CONFIG/"
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$CONFIG/kwin_wayland" --virtual --xwayland --width 1920 --height 1080 "$CONFIG/started"
