#!/bin/sh
# MATE's window manager and panel.
marco --replace &
mate-panel &
wait
