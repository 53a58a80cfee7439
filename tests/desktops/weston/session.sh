#!/bin/sh
# Weston with XWayland; the test picks the backend (WESTON_BACKEND): nested
# in its Xvfb, or headless. Weston 12 renamed --use-pixman. It says its
# XWayland display only in its log: tell hands it on in $CONFIG/display.
renderer=--use-pixman
weston --help 2>&1 | grep -q -- --renderer && renderer=--renderer=pixman
weston --backend="$WESTON_BACKEND" "$renderer" --xwayland --width=1920 --height=1080 --debug 2>&1 |
    sh "$CONFIG/tell" "xserver listening on display" display
