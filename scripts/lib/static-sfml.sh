# shellcheck shell=bash
# SFML and FreeType built as static libraries, for the releases that carry
# them inside.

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
