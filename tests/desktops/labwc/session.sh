#!/bin/sh
# labwc, as Raspberry Pi OS runs it, with waybar as its panel (Debian has
# not the Pi's own). Its autostart sets the headless output, which starts at
# 1280 x 720, to 1920 x 1080.
labwc -C "$CONFIG/labwc"
