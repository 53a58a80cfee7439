# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# scripts/fuzz's SFML 3 set: Debian testing's own SFML 3.1, as the game uses
# it there (Debian's package; the mirror serves no source of it), and the
# libraries it loads to decode and shape, built from Debian testing's
# sources with the search's instrumentation and linked whole into the fuzz
# targets. The dynamic linker looks in the program first, so the library's
# calls into FreeType, HarfBuzz (and Graphite2 beneath it), SheenBidi and
# stb land in these copies instead of the system's.
#   sfml3_sources             fetches their sources, once; sets freetype_src,
#                             harfbuzz_src, graphite2_src, sheenbidi_src,
#                             stb_src
#   build_sfml3_libraries PREFIX FLAGS
#                             builds them as static libraries, once
#   sfml3_link_flags PREFIX   the linker flags that put them in a program
#   check_sfml3_bindings PROGRAM
#                             fails where the library would still call a
#                             system copy from PROGRAM

sfml3_cache=${VORTHANE_SFML3_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorthane-run/sfml3}

# The libraries' archives, in the order the linker takes them.
sfml3_archives=(libharfbuzz.a libfreetype.a libgraphite2.a libSheenBidi.a libstb.a)

# sfml3_sources: the sources of Debian testing's libraries under SFML 3.
# shellcheck disable=SC2034  # the variables set: for the caller
sfml3_sources() {
    freetype_src=$(debian_source "$sfml3_cache" testing freetype)
    harfbuzz_src=$(debian_source "$sfml3_cache" testing harfbuzz)
    graphite2_src=$(debian_source "$sfml3_cache" testing graphite2)
    sheenbidi_src=$(debian_source "$sfml3_cache" testing sheenbidi)
    stb_src=$(debian_source "$sfml3_cache" testing libstb)
}

# build_sfml3_libraries PREFIX FLAGS: the five libraries as static archives
# in PREFIX/lib, compiled with FLAGS (C and C++), with Debian's features:
# FreeType with PNG, zlib, bzip2 and Brotli (the system's) and HarfBuzz;
# HarfBuzz with FreeType and Graphite2; stb's image loader and writer, with
# Debian's -fwrapv. Graphite2 and HarfBuzz are built without RTTI, which
# the sanitizer's vptr check needs: it is left out of theirs. Once: PREFIX/.complete marks a finished build.
build_sfml3_libraries() {
    local prefix=$1 flags=$2
    [ -e "$prefix/.complete" ] && return 0
    local build=$prefix.build jobs cmake_args
    jobs=$(nproc 2>/dev/null || echo 2)
    rm -rf "$prefix" "$build"
    mkdir -p "$prefix/lib" "$prefix/include" "$build"
    cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
                -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_POLICY_VERSION_MINIMUM=3.5
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags -fno-sanitize=vptr")
    cmake_library() {
        local name=$1 src=$2
        shift 2
        echo "== $name ($(basename "$src")), static"
        if ! { cmake -S "$src" -B "$build/$name" "${cmake_args[@]}" "$@" &&
            cmake --build "$build/$name" --parallel "$jobs" && cmake --install "$build/$name"; } >"$build/$name.log" 2>&1; then
            tail -n 30 "$build/$name.log" >&2
            return 1
        fi
    }
    cmake_library Graphite2 "$graphite2_src" -DBUILD_TESTING=OFF
    # FreeType and HarfBuzz need each other: FreeType first without it, for
    # HarfBuzz's FreeType functions, then again with it.
    cmake_library FreeType "$freetype_src" -DFT_DISABLE_HARFBUZZ=ON -DFT_REQUIRE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
        -DFT_REQUIRE_BZIP2=ON -DFT_REQUIRE_BROTLI=ON
    cmake_library HarfBuzz "$harfbuzz_src" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GRAPHITE2=ON -DHB_BUILD_SUBSET=OFF
    rm -rf "$build/FreeType"
    cmake_library FreeType "$freetype_src" -DFT_DISABLE_HARFBUZZ=OFF -DFT_REQUIRE_HARFBUZZ=ON -DFT_REQUIRE_PNG=ON \
        -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_BZIP2=ON -DFT_REQUIRE_BROTLI=ON
    cmake_library SheenBidi "$sheenbidi_src" -DBUILD_TESTING=OFF
    echo "== stb ($(basename "$stb_src")), static"
    local part
    for part in stb_image stb_image_write; do
        # shellcheck disable=SC2086  # flags: several words
        clang -x c -O2 $flags -fwrapv -fPIC -D"${part^^}_IMPLEMENTATION" -c "$stb_src/$part.h" \
            -o "$build/$part.o"
    done
    ar rcs "$prefix/lib/libstb.a" "$build/stb_image.o" "$build/stb_image_write.o"
    mkdir -p "$prefix/licenses"
    cp "$freetype_src/docs/FTL.TXT" "$prefix/licenses/FreeType.txt"
    rm -rf "$build"
    date > "$prefix/.complete"
}

# sfml3_link_flags PREFIX: every archive whole, its symbols exported for
# the library to find, then what they need of the system.
sfml3_link_flags() {
    local archive flags="-rdynamic -Wl,--whole-archive"
    for archive in "${sfml3_archives[@]}"; do flags+=" $1/lib/$archive"; done
    echo "$flags -Wl,--no-whole-archive -lpng16 -lz -lbz2 -lbrotlidec -lm"
}

# check_sfml3_bindings PROGRAM: PROGRAM started (it runs no input) with the
# dynamic linker telling each binding; fails, naming them, where SFML binds a
# function of these libraries to a system copy.
check_sfml3_bindings() {
    local bindings
    bindings=$(LD_DEBUG=bindings LD_BIND_NOW=1 "$1" -runs=0 2>&1 |
        grep -E 'binding file [^ ]*libsfml[^ ]* .* to [^ ]*/(libfreetype|libharfbuzz|libgraphite2|libSheenBidi|libstb)\.so' |
        sed 's/.*normal symbol `\([^'"'"']*\).*/\1/' | sort -u) || true
    if [ -n "$bindings" ]; then
        echo "SFML still calls the system's copies of: $(echo "$bindings" | head -n 10 | tr '\n' ' ')" >&2
        return 1
    fi
}
