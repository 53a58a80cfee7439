# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# scripts/fuzz's corpora: the committed seed corpus and hostile files, the
# kept corpora and their committed archives, and ./test's replay of them.
#   committed_inputs          the seed corpus and the hostile files
#   replay_guard              the --replay check
#   seed_corpus               the --seed-corpus step
#   unpack_kept DOWNLOAD TARGET
#                             the committed corpus of TARGET into the kept one
#   keep_corpus DOWNLOAD TARGET..
#                             the --keep-corpus step

# The ledger and the committed corpora; a run in a Debian root (the SFML 3
# set) is handed this clone's folder.
campaign=${VORTHANE_FUZZ_CAMPAIGN:-$project_root/tests/fuzz/campaign}

# committed_inputs: the seed corpus and the hostile files, a path a line.
committed_inputs() {
    find "$project_root/tests/fuzz/corpus" "$project_root/tests/data/hostile" -type f ! -name '*.md' |
        LC_ALL=C sort
}

# replay_guard: the --replay check.
replay_guard() {
    local probe
    probe=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
    if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >"$probe/said" 2>&1; then
        echo "skipped: no clang with libFuzzer (Debian: clang, libclang-rt-dev); clang++ said: $(head -n1 "$probe/said")"
        rm -rf "$probe"
        exit 77
    fi
    rm -rf "$probe"
    # SFML 3's text keeps its glyphs in a texture: a GL context, a display.
    ensure_display
    fuzz_build deb sanitize
    local inputs=()
    mapfile -t inputs < <(committed_inputs)
    echo "== ${#inputs[@]} files through the guard"
    (cd "$fuzz_dir" && tests/fuzz/fuzz_guard -rss_limit_mb=0 -timeout=60 "${inputs[@]}")
}

# seed_corpus: the --seed-corpus step.
seed_corpus() {
    local merged=$project_root/build-fuzz/seed-corpus corpus=$project_root/tests/fuzz/corpus input took target
    ensure_packages build fuzz
    local download
    for download in "$campaign"/*/; do
        for target in "${all_targets[@]}"; do unpack_kept "$(basename "$download")" "$target"; done
    done
    fuzz_build linux sanitize
    local guard=$fuzz_dir/tests/fuzz/fuzz_guard
    fuzz_build deb sanitize
    local replay=$fuzz_dir/tests/fuzz/fuzz_guard
    rm -rf "$merged"
    mkdir -p "$merged"
    "$guard" -merge=1 -rss_limit_mb=0 -timeout=15 -max_len=16384 "$merged" "$fuzz_cache"/corpus/*/* > "$merged.log" 2>&1
    find "$corpus" -type f ! -name '*.md' -delete
    for input in "$merged"/*; do
        took=$("$replay" -rss_limit_mb=0 -timeout=60 "$input" 2>&1 | sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p')
        [ -n "$took" ] && [ "$took" -le 100 ] && cp "$input" "$corpus/"
    done
    echo "tests/fuzz/corpus: $(find "$corpus" -type f ! -name '*.md' | wc -l) inputs of the merge's $(find "$merged" -type f | wc -l)"
}

# unpack_kept DOWNLOAD TARGET: the committed corpus of TARGET for DOWNLOAD
# into the kept one; a download with none committed yet starts from the
# Linux downloads' (an input that reaches new code in one SFML mostly does
# in another).
unpack_kept() {
    local archive=$campaign/$1/$2.tar.xz
    [ -f "$archive" ] || archive=$campaign/linux/$2.tar.xz
    mkdir -p "$fuzz_cache/corpus/$1/$2"
    [ -f "$archive" ] || return 0
    if ! tar -xJf "$archive" -C "$fuzz_cache/corpus/$1/$2"; then
        echo "scripts/fuzz: $archive is not a whole archive; 'git checkout' it, or make it anew with --keep-corpus" >&2
        return 1
    fi
}

# keep_corpus DOWNLOAD TARGET..: the --keep-corpus step; the kept corpus is
# then the merge. The archive is made the same from the same inputs, so that
# an unchanged corpus is no change to commit.
keep_corpus() {
    local download=$1 target merged
    shift
    ensure_packages build fuzz
    fuzz_build "$download" sanitize
    for target in "$@"; do
        unpack_kept "$download" "$target"
        merged=$fuzz_dir/keep-$target
        rm -rf "$merged"
        mkdir -p "$merged" "$campaign/$download"
        (cd "$fuzz_dir" && ASAN_OPTIONS=$ASAN_OPTIONS:$(target_row "$target" | cut -d'|' -f4) \
            "tests/fuzz/fuzz_$target" -merge=1 -rss_limit_mb=0 -timeout=15 \
            "$merged" "$fuzz_cache/corpus/$download/$target") > "$merged.log" 2>&1
        [ -n "$(ls -A "$merged")" ] || continue
        # Packing a large corpus takes minutes: the committed archive is
        # replaced only once the new one is whole, so that a commit or a
        # run in the meantime never takes half of one.
        (cd "$merged" && find . -type f -printf '%P\n' | LC_ALL=C sort |
            tar --mtime=@0 --owner=0 --group=0 --numeric-owner --mode=0644 -cf - -T - | xz -6 -T1) \
            > "$campaign/$download/.$target.tar.xz.part"
        mv -f "$campaign/$download/.$target.tar.xz.part" "$campaign/$download/$target.tar.xz"
        echo "tests/fuzz/campaign/$download/$target.tar.xz: $(find "$merged" -type f | wc -l) inputs," \
            "$(du -sk --apparent-size "$merged" | cut -f1) KiB, packed $(($(stat -c %s "$campaign/$download/$target.tar.xz") / 1024)) KiB"
        # The kept corpus becomes the merge: the same coverage, without the
        # inputs that add none (the guard's tried findings among them).
        rm -rf "$fuzz_cache/corpus/$download/$target"
        mv "$merged" "$fuzz_cache/corpus/$download/$target"
    done
}
