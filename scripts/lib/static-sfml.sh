# shellcheck shell=bash
# SFML and FreeType built as static libraries, for the releases that carry
# them inside (and for scripts/fuzz, which searches those very sources).
#   download_sources linux|windows
#                          fetches the library sources of a download, once
#   build_static_sfml PREFIX FREETYPE-SRC SFML-SRC [CMAKE-ARG..]
#                          builds them as static libraries, once

# download_sources linux|windows: the sources of the libraries inside that
# download, from Debian's source packages, fetched once into the download's
# cache ($VORTHANE_LINUX_CACHE, $VORTHANE_WINDOWS_CACHE). Sets source_cache,
# freetype_src, sfml_src and stb_src, and sfml_args: what SFML's build needs
# for those sources. Linux: SFML 2.6.2 and its FreeType and stb, from Debian
# 13; SFML from its upstream tarball, which leaves out stb (the build is
# given Debian's stb source) but, unlike Debian's patched tree, compiles
# stb's decoders into SFML itself rather than linking a shared libstb, and
# is the same tree whether or not the mirror serves the .dsc. Windows: this
# machine's release's SFML (2.5.1, with its own copy of stb, on Debian 12)
# and FreeType.
# shellcheck disable=SC2034  # the variables set: for the caller
download_sources() {
    local codename
    case $1 in
        linux)
            source_cache=${VORTHANE_LINUX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorthane-run/linux}
            codename=trixie ;;
        windows)
            source_cache=${VORTHANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorthane-run/windows}
            codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}") ;;
        *) echo "download_sources: no download named $1" >&2; return 1 ;;
    esac
    freetype_src=$(debian_source "$source_cache" "$codename" freetype)
    stb_src=
    if [ "$1" = linux ]; then
        sfml_src=$(debian_source "$source_cache" "$codename" libsfml upstream)
        stb_src=$(debian_source "$source_cache" "$codename" libstb)
    else
        sfml_src=$(debian_source "$source_cache" "$codename" libsfml)
    fi
    sfml_args_for "$stb_src"
}

# sfml_args_for STB-SRC: sets sfml_args for an SFML source that leaves out
# the image decoders (stb) and the Vulkan headers that upstream bundles, as
# Debian's SFML 2.6 source does: stb from STB-SRC (Debian's own source
# package), the Vulkan headers from the system (libvulkan-dev). Nothing
# where STB-SRC is empty (SFML 2.5 carries stb). As a list, not a flags
# string, so that a folder with a space stays one folder.
# shellcheck disable=SC2034  # sfml_args: for the caller
sfml_args_for() {
    sfml_args=()
    [ -z "$1" ] || sfml_args=("-DCMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES=/usr/include/vulkan;$1")
}

# build_static_sfml PREFIX FREETYPE-SRC SFML-SRC [CMAKE-ARG..]: FreeType and
# then SFML (graphics, window, system) as static libraries into PREFIX, with
# the CMake arguments given (a toolchain, say) for both; once: PREFIX/.complete
# marks a finished build. Copies both licences to PREFIX/licenses.
build_static_sfml() {
    local prefix=$1 freetype_src=$2 sfml_src=$3
    shift 3
    [ -e "$prefix/.complete" ] && return 0
    local build=$prefix.build jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    rm -rf "$prefix" "$build"
    echo "== FreeType ($(basename "$freetype_src")), static"
    # Only what SFML needs: no HarfBuzz, PNG, bzip2, Brotli, nor a zlib of the
    # system's (FreeType's own is built in).
    cmake -S "$freetype_src" -B "$build/freetype" "$@" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_ZLIB=ON >/dev/null
    cmake --build "$build/freetype" --parallel "$jobs" >/dev/null
    cmake --install "$build/freetype" >/dev/null

    echo "== SFML ($(basename "$sfml_src")), static"
    # Debian's source has no prebuilt extlibs/: SFML uses the FreeType above.
    cmake -S "$sfml_src" -B "$build/sfml" "$@" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DSFML_USE_SYSTEM_DEPS=ON -DSFML_BUILD_AUDIO=OFF -DSFML_BUILD_NETWORK=OFF \
        -DSFML_BUILD_EXAMPLES=OFF -DSFML_BUILD_DOC=OFF >/dev/null
    cmake --build "$build/sfml" --parallel "$jobs" >/dev/null
    cmake --install "$build/sfml" >/dev/null

    mkdir -p "$prefix/licenses"
    cp "$sfml_src/license.md" "$prefix/licenses/SFML.txt"
    cp "$freetype_src/docs/FTL.TXT" "$prefix/licenses/FreeType.txt"
    rm -rf "$build"
    date > "$prefix/.complete"
}
