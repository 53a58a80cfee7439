#!/bin/sh
command -v labwc >/dev/null || { echo "labwc is not in this release (it came after Debian 12)"; exit 1; }
