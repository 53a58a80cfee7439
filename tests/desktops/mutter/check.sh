#!/bin/sh
# GNOME 49 dropped Mutter's X11 mode.
mutter --help 2>&1 | grep -q -- --x11 || { echo "this Mutter has no X11 mode (GNOME 49 dropped it)"; exit 1; }
