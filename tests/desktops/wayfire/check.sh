#!/bin/sh
# wayfire draws only with OpenGL ES on a GPU's render node, and without one
# it stops at once ("Failed to get DRM file descriptor", measured with
# wayfire 0.7.4 and 0.9.0 on a machine with no /dev/dri).
if ! command -v wayfire >/dev/null || ! ls /dev/dri/renderD* >/dev/null 2>&1; then
    echo "wayfire is not in this release, or this machine has no GPU: wayfire draws only with OpenGL ES on a" \
        "GPU's render node, and without one it stops at once (\"Failed to get DRM file descriptor\", measured" \
        "with wayfire 0.7.4 and 0.9.0 on a machine with no /dev/dri)"
    exit 1
fi
