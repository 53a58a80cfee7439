#!/bin/sh
# IceWM with its own taskbar.
icewm-session
