# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# Running scripts/fuzz's targets (tests/fuzz/):
#   targets_table, all_targets, target_row TARGET
#                             the targets, their dictionaries and options
#   run_fuzzer OUTPUT FLAT AT-LEAST SECONDS COMMAND..
#                             a search in libFuzzer's fork mode
#   fuzz_progress OUTPUT      its status lines: seconds, runs, edges
#   fuzz_flat_seconds OUTPUT  how long its coverage had not grown, each line
#   fuzz_flat_minutes OUTPUT  how long its coverage had not grown at the end
#   fuzz_longest_flat OUTPUT  its longest spell without growth
#   fuzz_coverage DIR DOWNLOAD TARGET INPUT-DIR..
#                             the lines of each library a corpus reaches
#   untried_findings DOWNLOAD DIR, guard_trying DOWNLOAD, guard_tried DOWNLOAD
#                             the other targets' findings that the guard
#                             has yet to try

# TARGET, its dictionaries (tests/fuzz/), its libFuzzer options, its
# AddressSanitizer options. A decoder that takes 5 s under the sanitizers
# stalls the game for over its trial's 2.5 s: a hang, and time no longer
# spent searching. An image decoder's allocation of over 32 MiB (an
# 8-megapixel image) fails, with a null pointer as past the trial's 768 MiB
# in the game: decoding larger images takes the sanitizers a second or more
# an input and reaches no other code; the guard target tries them at full
# size. (The font's glyph page grows to 64 MiB and more by itself, through
# C++ allocations that may not fail: no such bound there.) The guard waits
# out a stalled trial several times an input, and bounds its own memory
# through the sanitizer (libFuzzer's malloc hook would also fire in the
# trials' children).
targets_table=(
    "image|images.dict|-timeout=5|max_allocation_size_mb=32"
    "font|truetype.dict|-timeout=5|"
    "guard|images.dict truetype.dict|-timeout=15 -rss_limit_mb=0|hard_rss_limit_mb=3072"
)

# shellcheck disable=SC2034  # used by the scripts that source this file
all_targets=("${targets_table[@]%%|*}")

# target_row TARGET: its row of the table.
target_row() {
    local row
    for row in "${targets_table[@]}"; do
        if [ "${row%%|*}" = "$1" ]; then echo "$row"; fi
    done
}

# fuzz_progress OUTPUT: libFuzzer's progress in its fork mode's output, one
# line for each of its status lines: seconds, runs, coverage edges (tabs).
# OUTPUT - reads them from standard input, each passed on as it comes.
fuzz_progress() {
    sed -u -n 's/^#\([0-9]*\): cov: \([0-9]*\) .* time: \([0-9]*\)s .*/\3\t\1\t\2/p' "$1"
}

# fuzz_flat_seconds OUTPUT: for each of libFuzzer's status lines in OUTPUT
# (- for standard input, each weighed as it comes): its seconds, for how long
# the coverage had not grown then, and the spell without growth that the
# line ends, where the coverage grew at it (tabs; 0 where none). The time
# before the first status line is the corpus loading, no spell. The one rule
# of growth for the watcher and the ledger: read here line by line, since
# mawk waits to fill its buffer from a pipe.
fuzz_flat_seconds() {
    local seconds edges before='' grew='' ended
    while IFS=$'\t' read -r seconds _ edges; do
        ended=0
        if [ "$edges" != "$before" ]; then
            [ -z "$grew" ] || ended=$((seconds - grew))
            before=$edges
            grew=$seconds
        fi
        printf '%s\t%s\t%s\n' "$seconds" $((seconds - grew)) "$ended"
    done < <(fuzz_progress "$1")
}

# fuzz_flat_minutes OUTPUT: for how many minutes, at the end of the run,
# libFuzzer's coverage had not grown.
fuzz_flat_minutes() {
    fuzz_flat_seconds "$1" | awk -F '\t' '{ flat = $2 } END { printf "%d", flat / 60 }'
}

# fuzz_longest_flat OUTPUT: its longest spell without growth, in minutes to
# a tenth: between two status lines at which the coverage grew, or from the
# last growth to the end of the run.
fuzz_longest_flat() {
    fuzz_flat_seconds "$1" | awk -F '\t' '
        { if ($2 > longest) longest = $2; if ($3 > longest) longest = $3 }
        END { printf "%.1f", longest / 60 }'
}

# stop_when_flat OUTPUT PID MINUTES AT-LEAST: ends the fuzzer PID, and the
# jobs of its fork mode (its process group), at the first status line in
# OUTPUT that shows its coverage has not grown for MINUTES, once it has
# searched for AT-LEAST minutes; leaves OUTPUT.flat to say so. Each line is
# weighed as it is written: the one that shows a flat spell may be the
# newest for only seconds before a job reports growth, and the jobs that the
# signal ends report what they found until then (libFuzzer's last status
# line). SIGTERM, since a background job ignores SIGINT. A job may start
# while the fuzzer takes the signal, so the group is sent it until it is
# gone (a few times at most).
stop_when_flat() {
    local seconds flat try
    while IFS=$'\t' read -r seconds flat _; do
        ((flat >= $3 * 60 && seconds >= $4 * 60)) || continue
        touch "$1.flat"
        for try in 1 2 3 4 5; do
            kill -TERM -- "-$2" 2>/dev/null || return 0
            sleep "$try"
        done
        return 0
    done < <(tail -n +1 -F --pid="$2" "$1" 2>/dev/null | fuzz_flat_seconds -)
}

# run_fuzzer OUTPUT FLAT AT-LEAST SECONDS COMMAND..: runs the fuzzer COMMAND
# in fork mode (told to stop after SECONDS), its output in OUTPUT. With FLAT
# (minutes; empty for none), it is ended once its coverage has not grown for
# that long, but not before AT-LEAST minutes (stop_when_flat): it leads a
# process group of its own, its jobs with it. Whether it ran as asked is told by the clock and by the watcher's
# mark, OUTPUT.flat: fork mode ends with the status of its last job, which
# may be a crash it was told to go on after. What it found is in its
# artifacts.
run_fuzzer() {
    local output=$1 flat=$2 at_least=$3 seconds=$4 fuzzer watcher='' started=$SECONDS
    shift 4
    # Emptied first, so that the watcher never reads the last run's lines.
    rm -f "$output.flat"
    : > "$output"
    # A simple command of its own, so that $! is the fuzzer itself, and
    # setsid (no group leader then) makes its group without a fork.
    setsid "$@" > "$output" 2>&1 &
    fuzzer=$!
    if [ -n "$flat" ]; then
        stop_when_flat "$output" "$fuzzer" "$flat" "$at_least" > /dev/null 2>&1 &
        watcher=$!
    fi
    wait "$fuzzer" || true
    if [ -e "$output.flat" ]; then
        wait "$watcher"
    elif [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
    fi
    if [ ! -e "$output.flat" ] && [ $((SECONDS - started)) -lt "$seconds" ]; then
        echo "the fuzzer stopped before its time ($((SECONDS - started)) s of $seconds); the end of $output:" >&2
        tail -n 20 "$output" >&2
        return 1
    fi
}

# fuzz_coverage DIR DOWNLOAD TARGET INPUT-DIR..: replays every input in the
# folders through TARGET of the coverage build in DIR, each in a process of
# its own (a damaged one may still crash or stall there: it is given 60 s,
# and the replay goes on), and prints the lines of each library's source
# reached: twice, by the target's own process alone and with the guard's
# trials too. Each figure is also a line of the campaign's coverage.tsv.
# A trial is a forked child that ends with _exit, so it writes no profile of
# its own; in clang's continuous mode (%c, the build's counters relocated
# at run time) the counters live in the parent's profile file, mapped, and
# the child's steps land there as well.
fuzz_coverage() {
    local dir=$1 download=$2 target=$3
    shift 3
    local profiles=$dir/profiles-$target program=$dir/tests/fuzz/fuzz_$target way pattern when
    when=$(date -u +%FT%TZ)
    for way in alone trials; do
        pattern=%p.profraw
        [ "$way" = alone ] || pattern=%c%p.profraw
        rm -rf "$profiles"
        mkdir -p "$profiles"
        find "$@" -type f -print0 |
            LLVM_PROFILE_FILE="$profiles/$pattern" xargs -0 -r -n 1 -P "$(nproc 2>/dev/null || echo 2)" \
                timeout 60 "$program" -rss_limit_mb=0 >/dev/null 2>&1 || true
        find "$profiles" -name '*.profraw' > "$profiles/list"
        llvm-profdata merge -sparse --input-files="$profiles/list" -o "$profiles/merged.profdata"
        if [ "$way" = alone ]; then echo "   by the target's own process:"
        else echo "   with the trials' child processes too:"; fi
        # llvm-cov's table: the file, then regions, functions and lines
        # (count, missed, cover) among others. Our own sources are left out.
        # SFML 2.5 carries its own stb inside its source tree: stb is matched last.
        llvm-cov report "$program" -instr-profile="$profiles/merged.profdata" | awk '
            { library = "" }
            /libsfml/ { library = "SFML" }
            /freetype/ { library = "FreeType" }
            /harfbuzz/ { library = "HarfBuzz" }
            /graphite2/ { library = "Graphite2" }
            /sheenbidi/ { library = "SheenBidi" }
            /stb_image/ { library = "stb" }
            library != "" && $8 ~ /^[0-9]+$/ { lines[library] += $8; missed[library] += $9 }
            END { for (library in lines) printf "%s\t%d\t%d\n", library, lines[library] - missed[library], lines[library] }' |
            sort | awk -F '\t' -v key="$when\t$download\t$target\t$way" -v ledger="$campaign/coverage.tsv" '{
                printf "     %-9s %6d of %6d lines (%.1f%%)\n", $1, $2, $3, 100 * $2 / $3
                print key "\t" $0 >> ledger
            }'
    done
}

# untried_findings DOWNLOAD DIR: copies into DIR the findings of DOWNLOAD's
# targets that its guard has not tried yet: those kept since its last run
# began, or all of them where it has not run with these sources of the game
# and of the fuzz targets. Each run of the guard reads them beside its
# corpus and so tries them first; loading the thousands it has already
# refused would take most of an hour of every run. guard_trying DOWNLOAD notes,
# when a run of the guard starts, the sources it runs with; guard_tried
# DOWNLOAD, once that run has ended as asked, makes the note (its time and
# the sources) the mark to go by.
untried_findings() {
    local findings=$fuzz_cache/findings/$1 mark=$fuzz_cache/guard-tried/$1 newer=()
    mkdir -p "$2" "$findings"
    if [ -f "$mark" ] && [ "$(cat "$mark")" = "$(guard_sources)" ]; then newer=(-newer "$mark"); fi
    find "$findings" -mindepth 2 -maxdepth 2 -type f "${newer[@]}" -exec cp -f -t "$2" {} +
}

guard_trying() {
    mkdir -p "$fuzz_cache/guard-tried"
    guard_sources > "$fuzz_cache/guard-tried/$1.starting"
}

guard_tried() {
    mv -f "$fuzz_cache/guard-tried/$1.starting" "$fuzz_cache/guard-tried/$1"
}

# guard_sources: one hash of the game's sources and the fuzz targets'.
guard_sources() {
    find "$project_root/src" "$project_root/tests/fuzz" -maxdepth 1 -type f -print0 | LC_ALL=C sort -z |
        xargs -0 cat | sha256sum | cut -d' ' -f1
}
