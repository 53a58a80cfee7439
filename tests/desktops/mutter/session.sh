#!/bin/sh
# GNOME's window manager on X11.
mutter --x11 --replace
