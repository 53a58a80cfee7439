# shellcheck shell=bash
# shellcheck disable=SC2154  # freetype_src, sfml_src, stb_src, sfml_args, harfbuzz_src: set by download_sources, sfml3_sources
# The builds scripts/fuzz runs: a download's SFML, FreeType and stb, from the
# same sources as the download (download_sources), and the fuzz targets
# against them, compiled with clang in one of two ways:
#   sanitize   libFuzzer's coverage feedback, AddressSanitizer and
#              UndefinedBehaviorSanitizer: for the search
#   coverage   clang's source-based coverage: for counting the lines of each
#              library that the corpus reaches
#   fuzz_flags VARIANT        the compiler flags of a way
#   fuzz_build DOWNLOAD VARIANT
#                             builds the libraries (once) and the targets;
#                             sets fuzz_dir, where the targets are

fuzz_cache=${VORTHANE_FUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorthane-run/fuzz}

fuzz_flags() {
    case $1 in
        # UndefinedBehaviorSanitizer's checks for what is undefined in C and
        # C++, less pointer-overflow: it reports "null pointer plus 0", which
        # FreeType's stroker does for every empty glyph (a space) and which
        # harms nothing. Alignment is left out too: stb reads unaligned on
        # purpose, where the processor allows it.
        sanitize) echo "-g -fno-omit-frame-pointer -fsanitize=address,fuzzer-no-link" \
            "-fsanitize=array-bounds,bool,builtin,enum,float-divide-by-zero,function,integer-divide-by-zero,null" \
            "-fsanitize=object-size,return,returns-nonnull-attribute,shift,signed-integer-overflow,unreachable" \
            "-fsanitize=vla-bound,vptr -fno-sanitize-recover=all" ;;
        # Counters relocated at run time: what continuous mode (%c) needs on
        # Linux, so that a forked trial's steps reach the parent's profile.
        coverage) echo "-g -fprofile-instr-generate -fcoverage-mapping -mllvm -runtime-counter-relocation" ;;
        *) echo "fuzz_flags: no way named $1" >&2; return 1 ;;
    esac
}

# fuzz_build DOWNLOAD VARIANT: the libraries of DOWNLOAD built the VARIANT
# way into the fuzz cache, once, and the fuzz targets against them in
# build-fuzz/DOWNLOAD-VARIANT; sets fuzz_dir to that folder.
#   linux, windows  SFML, FreeType and stb of that download (download_sources)
#   sfml3           Debian testing's own SFML 3, and the libraries under it
#                   from their sources, linked into the targets (fuzz-sfml3.sh)
#   deb             this machine's own libraries, as the .deb uses them
#                   (sanitize only: they carry no coverage of their own)
fuzz_build() {
    local download=$1 variant=$2 flags prefix_args=() libraries
    flags=$(fuzz_flags "$variant")
    fuzz_dir=$project_root/build-fuzz/$download-$variant
    case $download in
        deb) ;;
        sfml3)
            sfml3_sources
            libraries=$fuzz_cache/prefix-sfml3-$variant-$(basename "$freetype_src")-$(basename "$harfbuzz_src")
            libraries+=-$(basename "$stb_src")-$(echo "$flags" | sha256sum | cut -c1-8)
            build_sfml3_libraries "$libraries" "$flags"
            prefix_args=(-DCMAKE_PREFIX_PATH="$libraries" "-DCMAKE_EXE_LINKER_FLAGS=$(sfml3_link_flags "$libraries")") ;;
        *)
            download_sources "$download"
            # Coverage leaves out system headers, and SFML 2.6 is given Debian's
            # stb as one (sfml_args_for): here it is given as the library's own.
            if [ "$variant" = coverage ] && [ -n "$stb_src" ]; then
                sfml_args_for ""
                sfml_args=(-DCMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES=/usr/include/vulkan)
                flags+=" -I$stb_src -w"
            fi
            # Named after the sources and the flags: a change of either builds anew.
            libraries=$fuzz_cache/prefix-$download-$variant-$(basename "$freetype_src")-$(basename "$sfml_src")
            [ -z "$stb_src" ] || libraries+=-$(basename "$stb_src")
            libraries+=-$(echo "$flags" | sha256sum | cut -c1-8)
            build_static_sfml "$libraries" "$freetype_src" "$sfml_src" "${sfml_args[@]}" \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags"
            prefix_args=(-DCMAKE_PREFIX_PATH="$libraries" -DSFML_STATIC_LIBRARIES=ON) ;;
    esac
    # A build configured against other libraries keeps their paths in its cache.
    [ "$(cat "$fuzz_dir/libraries" 2>/dev/null)" = "${prefix_args[*]}" ] || rm -rf "$fuzz_dir"
    mkdir -p "$fuzz_dir"
    echo "${prefix_args[*]}" > "$fuzz_dir/libraries"
    echo "== the fuzz targets ($download libraries, $variant)"
    build_dir=$fuzz_dir configure_build "${prefix_args[@]}" -DVORTHANE_BUILD_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=$flags"
    build_dir=$fuzz_dir build_only fuzz_targets >/dev/null
    [ "$download" != sfml3 ] || check_sfml3_bindings "$fuzz_dir/tests/fuzz/fuzz_font"
}
