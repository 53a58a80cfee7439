#!/bin/sh
# wayfire, Raspberry Pi OS's earlier desktop, with waybar as its panel.
wayfire -c "$CONFIG/wayfire.ini"
