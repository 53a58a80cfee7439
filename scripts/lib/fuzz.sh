# shellcheck shell=bash
# shellcheck disable=SC2154  # freetype_src, sfml_src, stb_src, sfml_args: set by download_sources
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
        coverage) echo "-g -fprofile-instr-generate -fcoverage-mapping" ;;
        *) echo "fuzz_flags: no way named $1" >&2; return 1 ;;
    esac
}

# fuzz_build DOWNLOAD VARIANT: the libraries of DOWNLOAD (linux, windows)
# built the VARIANT way into the fuzz cache, once, and the fuzz targets
# against them in build-fuzz/DOWNLOAD-VARIANT; sets fuzz_dir to that folder.
# DOWNLOAD deb: the targets against this machine's own libraries, as the
# .deb uses them (sanitize only: they carry no coverage of their own).
fuzz_build() {
    local download=$1 variant=$2 flags prefix_args=() libraries
    flags=$(fuzz_flags "$variant")
    fuzz_dir=$project_root/build-fuzz/$download-$variant
    if [ "$download" != deb ]; then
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
        prefix_args=(-DCMAKE_PREFIX_PATH="$libraries" -DSFML_STATIC_LIBRARIES=ON)
    fi
    # A build configured against other libraries keeps their paths in its cache.
    [ "$(cat "$fuzz_dir/libraries" 2>/dev/null)" = "${prefix_args[*]}" ] || rm -rf "$fuzz_dir"
    mkdir -p "$fuzz_dir"
    echo "${prefix_args[*]}" > "$fuzz_dir/libraries"
    echo "== the fuzz targets ($download libraries, $variant)"
    build_dir=$fuzz_dir configure_build "${prefix_args[@]}" -DVORTHANE_BUILD_FUZZ=ON \
        -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=$flags"
    build_dir=$fuzz_dir build_only fuzz_targets >/dev/null
}

# fuzz_progress OUTPUT: libFuzzer's progress in its fork mode's output, one
# line for each of its status lines: seconds, runs, coverage edges (tabs).
fuzz_progress() {
    sed -n 's/^#\([0-9]*\): cov: \([0-9]*\) .* time: \([0-9]*\)s .*/\3\t\1\t\2/p' "$1"
}

# fuzz_flat_minutes OUTPUT: for how many minutes, at the end of the run,
# libFuzzer's coverage had not grown.
fuzz_flat_minutes() {
    fuzz_progress "$1" | awk -F '\t' '
        $3 != edges { edges = $3; grew = $1 }
        { last = $1 }
        END { printf "%d", (last - grew) / 60 }'
}

# stop_when_flat OUTPUT PID MINUTES: ends the fuzzer PID, and the jobs of
# its fork mode (its process group), once OUTPUT shows that its coverage has
# not grown for MINUTES; leaves OUTPUT.flat to say so. SIGTERM, since a
# background job ignores SIGINT. A job may start while the fuzzer takes the
# signal, so the group is sent it until it is gone (a few times at most).
stop_when_flat() {
    local try
    while kill -0 "$2" 2>/dev/null; do
        sleep 20
        [ "$(fuzz_flat_minutes "$1")" -ge "$3" ] || continue
        touch "$1.flat"
        for try in 1 2 3 4 5; do
            kill -TERM -- "-$2" 2>/dev/null || return 0
            sleep "$try"
        done
        return 0
    done
}

# run_fuzzer OUTPUT FLAT COMMAND..: runs the fuzzer COMMAND in fork mode,
# its output in OUTPUT. With FLAT (minutes; empty for none), it is ended
# once its coverage has not grown for that long (stop_when_flat): it leads
# a process group of its own, its jobs with it. Fork mode ends with the
# status of its last job, which may be a crash it was told to go on after:
# its last words, or the watcher's end of it, say whether it ran as asked.
run_fuzzer() {
    local output=$1 flat=$2 fuzzer watcher=
    shift 2
    rm -f "$output.flat"
    # A simple command of its own, so that $! is the fuzzer itself, and
    # setsid (no group leader then) makes its group without a fork.
    setsid "$@" > "$output" 2>&1 &
    fuzzer=$!
    if [ -n "$flat" ]; then
        stop_when_flat "$output" "$fuzzer" "$flat" > /dev/null 2>&1 &
        watcher=$!
    fi
    wait "$fuzzer" || true
    if [ -e "$output.flat" ]; then
        wait "$watcher"
    elif [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
    fi
    grep -q '^INFO: exiting: ' "$output" || [ -e "$output.flat" ] || {
        echo "the fuzzer stopped before its time; the end of $output:" >&2
        tail -n 20 "$output" >&2
        return 1
    }
}

# fuzz_coverage DIR TARGET INPUT-DIR..: replays every input in the folders
# through TARGET of the coverage build in DIR, each in a process of its own
# (a damaged one may still crash or stall there: it is given 60 s, and the
# replay goes on), and prints the lines of each library's source reached.
fuzz_coverage() {
    local dir=$1 target=$2
    shift 2
    local profiles=$dir/profiles-$target program=$dir/tests/fuzz/fuzz_$target
    rm -rf "$profiles"
    mkdir -p "$profiles"
    find "$@" -type f -print0 |
        LLVM_PROFILE_FILE="$profiles/%p.profraw" xargs -0 -r -n 1 -P "$(nproc 2>/dev/null || echo 2)" \
            timeout 60 "$program" -rss_limit_mb=0 >/dev/null 2>&1 || true
    find "$profiles" -name '*.profraw' > "$profiles/list"
    llvm-profdata merge -sparse --input-files="$profiles/list" -o "$profiles/merged.profdata"
    # llvm-cov's table: the file, then regions, functions and lines (count,
    # missed, cover) among others. Our own sources are left out.
    # SFML 2.5 carries its own stb inside its source tree: stb is matched last.
    llvm-cov report "$program" -instr-profile="$profiles/merged.profdata" | awk '
        { library = "" }
        /libsfml/ { library = "SFML" }
        /freetype/ { library = "FreeType" }
        /stb_image/ { library = "stb" }
        library != "" && $8 ~ /^[0-9]+$/ { lines[library] += $8; missed[library] += $9 }
        END {
            for (library in lines)
                printf "   %-8s %6d of %6d lines (%.1f%%)\n", library, lines[library] - missed[library],
                    lines[library], 100 * (lines[library] - missed[library]) / lines[library]
        }' | sort
}
