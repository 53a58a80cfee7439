#!/bin/sh
# Sway with swaybar; it will not run as root, so this runs as nobody.
sway -c "$CONFIG/sway.config"
