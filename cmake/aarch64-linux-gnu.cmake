# Cross-compiling for 64-bit ARM Linux with Debian's cross-compiler
# (crossbuild-essential-arm64), against the ARM libraries that Debian's
# multiarch installs beside the machine's own (libx11-dev:arm64 and so on).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(PKG_CONFIG_EXECUTABLE ${triple}-pkg-config CACHE FILEPATH "pkg-config for the ARM libraries")

# The ARM libraries are in /usr/lib/aarch64-linux-gnu and share the headers
# in /usr/include: searches look in that library folder, never in the
# machine's own (x86_64-linux-gnu), and take programs from the machine.
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
