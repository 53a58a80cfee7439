#!/bin/sh
# Openbox with tint2 as its panel.
openbox &
tint2 &
wait
