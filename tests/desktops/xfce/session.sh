#!/bin/sh
# Xfce: its window manager and panel.
xfwm4 &
xfce4-panel &
wait
