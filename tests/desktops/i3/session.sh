#!/bin/sh
# i3 with i3bar along the top.
i3 -c "$CONFIG/i3.config"
