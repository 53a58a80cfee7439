#!/bin/sh
# As Lubuntu ships it: Openbox under LXQt's panel.
openbox &
lxqt-panel &
wait
