# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root, campaign, fuzz_cache: set by the files scripts/common.sh sources
# What scripts/fuzz found, from its artifacts and its ledger.
#   known_hostile FINDING     whether FINDING is a hostile file ($hostile)
#   count_findings DIR        the findings in DIR that are not hostile files
#   campaign_tables           the campaign's tables, from campaign.tsv and
#                             coverage.tsv
#   report_campaign [--check] the --report: those tables into README.md (or,
#                             with --check, fails where README.md's differ)
#   report_findings [DOWNLOAD]
#                             the --findings: the findings by kind

# known_hostile FINDING: whether FINDING is one of the hostile files
# (tests/data/hostile/), whose name is then in $hostile: libFuzzer names a
# finding after its SHA-1. Those are seeds, kept because they crash or stall
# a decoder, and are no new finding. Their sums are taken once a shell, not
# once a finding: a set may keep 25,000 findings.
known_hostile() {
    local sum name
    if [ -z "${hostile_sums[*]+set}" ]; then
        declare -gA hostile_sums=()
        while read -r sum name; do
            hostile_sums[$sum]=tests/data/hostile/$name
        done < <(cd "$project_root/tests/data/hostile" && sha1sum -- *)
    fi
    hostile=${hostile_sums[${1##*-}]:-}
    [ -n "$hostile" ]
}

# count_findings DIR: the findings in DIR that are not hostile files.
count_findings() {
    local finding count=0
    for finding in "$1"/*; do
        if [ -f "$finding" ] && ! known_hostile "$finding"; then count=$((count + 1)); fi
    done
    echo "$count"
}

# The sets of libraries, in the order the tables give them, and what each is.
campaign_sets=(
    "linux|the Linux downloads' libraries: SFML 2.6.2, its stb, FreeType 2.13.3"
    "windows|the Windows zip's and Debian 12's libraries: SFML 2.5.1 with its own stb 2.16, FreeType 2.12.1"
    "sfml3|Debian testing's SFML 3.1, with FreeType 2.14.3, HarfBuzz 12.3.2, Graphite2 1.3.15, SheenBidi 3.0.0 and stb from testing's sources"
)

# campaign_tables: for each set in the ledger, a table of its targets (the
# runs added up; the lines reached by the newest coverage replay, with the
# trials; the flat spells of its last run; whether it has been searched as
# far as the campaign asks, and what is left) and a table of its runs.
campaign_tables() {
    local row set about
    for row in "${campaign_sets[@]}"; do
        set=${row%%|*}
        about=${row#*|}
        awk -F '\t' -v set="$set" '$2 == set { found = 1 } END { exit !found }' "$campaign/campaign.tsv" || continue
        # shellcheck disable=SC2016  # backquotes for Markdown
        printf '\n##### `--download %s`: %s\n\n' "$set" "$about"
        awk -F '\t' -v set="$set" -v coverage="$campaign/coverage.tsv" '
            function thousands(n,   s) {
                s = sprintf("%d", n)
                while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s)
                return s
            }
            function minutes(m) { return m == "-" || m == "" ? "not kept" : m " min" }
            BEGIN {
                while ((getline line < coverage) > 0) {
                    split(line, f, "\t")
                    if (f[2] != set || f[4] != "trials") continue
                    key = f[3]
                    if (f[1] > when[key]) { when[key] = f[1]; lines[key] = "" }
                    if (f[1] == when[key])
                        lines[key] = lines[key] (lines[key] == "" ? "" : "; ") f[5] " " thousands(f[6]) " of " \
                            thousands(f[7]) sprintf(" (%.1f%%)", 100 * f[6] / f[7])
                }
            }
            $2 != set { next }
            !($3 in cpu) { order[++targets] = $3 }
            {
                cpu[$3] += $9; runs[$3] += $6; found[$3] += $8; edges[$3] = $7; flat[$3] = $10
                longest[$3] = $11; count[$3]++
                run[++all] = sprintf("| %s | %s | %d | %d | %.2f | %s | %s | %s | %s | %s |", $1, $3, $5, $4, $9 / 3600,
                    thousands($6), thousands($7), thousands($8), minutes($11), minutes($10))
            }
            END {
                print "| Target | Runs of it | CPU-hours | Inputs run | Coverage edges at the end | Lines reached, with the trials | Findings | Last run: longest spell without growth | Last run: flat at the end | Searched to the end (2 CPU-hours, then 15 flat minutes) |"
                print "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
                for (i = 1; i <= targets; i++) {
                    t = order[i]
                    togo = ""
                    if (cpu[t] < 7200) togo = sprintf("%.2f CPU-hours", (7200 - cpu[t]) / 3600)
                    if (flat[t] < 15) togo = togo (togo == "" ? "" : " and ") "a run that ends flat"
                    printf "| %s | %d | %.2f | %s | %s | %s | %s | %s | %s | %s |\n", t, count[t], cpu[t] / 3600, thousands(runs[t]),
                        thousands(edges[t]), t in lines ? lines[t] : "not measured", thousands(found[t]), minutes(longest[t]),
                        minutes(flat[t]), togo == "" ? "yes" : "no: " togo " to go"
                }
                print ""
                print "| Run ended | Target | Processes | Minutes | CPU-hours | Inputs run | Coverage edges at the end | Findings | Longest spell without growth | Flat at the end |"
                print "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
                for (i = 1; i <= all; i++) print run[i]
            }' "$campaign/campaign.tsv"
    done
}

readme_begin='<!-- The campaign'"'"'s tables: scripts/fuzz --report writes them from tests/fuzz/campaign/. -->'
readme_end='<!-- End of the campaign'"'"'s tables. -->'

# report_campaign [--check]: the campaign's tables, printed and written into
# README.md between its two marks; with --check, written nowhere, and a
# failure where README.md holds other tables than the ledger's.
report_campaign() {
    local readme=$project_root/README.md tables written
    [ -s "$campaign/campaign.tsv" ] || { echo "no campaign yet ($campaign/campaign.tsv)"; return; }
    if ! grep -qxF "$readme_begin" "$readme" || ! grep -qxF "$readme_end" "$readme"; then
        echo "README.md has lost the marks its campaign tables go between:" >&2
        printf '  %s\n' "$readme_begin" "$readme_end" >&2
        return 1
    fi
    tables=$(mktemp)
    campaign_tables > "$tables"
    written=$(mktemp)
    awk -v begin="$readme_begin" -v end="$readme_end" -v tables="$tables" '
        $0 == end { inside = 0 }
        !inside { print }
        $0 == begin { inside = 1; while ((getline line < tables) > 0) print line; print "" }' "$readme" > "$written"
    if [ "${1:-}" = --check ]; then
        if ! cmp -s "$readme" "$written"; then
            echo "README.md's campaign tables are not what the ledger says; scripts/fuzz --report writes them. The difference:" >&2
            diff "$readme" "$written" >&2 || true
            rm -f "$tables" "$written"
            return 1
        fi
        echo "README.md's campaign tables are the ledger's ($(wc -l < "$campaign/campaign.tsv") runs)"
    else
        cat "$tables"
        cat "$written" > "$readme"
    fi
    rm -f "$tables" "$written"
}

# report_findings [DOWNLOAD]: the findings (of DOWNLOAD's set, or of every
# set) by kind: how the input ended (libFuzzer's name for it), what 'file'
# makes of it and, for a crash, the sanitizer's summary on a replay. A set
# may keep thousands of crashes: they are replayed first, one process a
# core, each summary into a file of its own.
report_findings() {
    local finding download target ending summary hostile replays sets=${1:-*}
    replays=$(mktemp -d)
    finding_parts() {
        target=$(basename "$(dirname "$1")")
        download=$(basename "$(dirname "$(dirname "$1")")")
    }
    # The replay's words are expanded by its own shell; $sets is one set's
    # name, or * for every set.
    # shellcheck disable=SC2016,SC2231
    for finding in "$fuzz_cache"/findings/$sets/*/crash-*; do
        [ -f "$finding" ] || continue
        finding_parts "$finding"
        [ -x "$project_root/build-fuzz/$download-sanitize/tests/fuzz/fuzz_$target" ] || continue
        ! known_hostile "$finding" || continue
        printf '%s\0%s\0%s\0' "$project_root/build-fuzz/$download-sanitize/tests/fuzz/fuzz_$target" "$finding" \
            "$replays/$download-$target-$(basename "$finding")"
    done | xargs -0 -r -n 3 -P "$(nproc 2>/dev/null || echo 2)" sh -c \
        '{ timeout 120 "$1" "$2" 2>&1 || true; } | sed -n "s/^SUMMARY: //p" | head -n 1 > "$3"' replay
    echo "== findings by kind"
    # shellcheck disable=SC2231  # $sets: as above
    for finding in "$fuzz_cache"/findings/$sets/*/*; do
        [ -f "$finding" ] || continue
        finding_parts "$finding"
        ending=$(basename "$finding")
        ending=${ending%%-*}
        known_hostile "$finding" || true
        summary=${hostile:+the seed $hostile}
        # The replay crashed, as it should: only its summary is kept, without
        # the paths and offsets that differ from one crash of a kind to another.
        [ ! -e "$replays/$download-$target-$(basename "$finding")" ] ||
            summary=$(sed 's|/[^ ]*/||; s/+0x[0-9a-f]*//' "$replays/$download-$target-$(basename "$finding")")
        printf '%s %s: %s, %s %s\n' "$download" "$target" "$ending" "$(file -b "$finding" | sed 's/ - .*//; s/,.*//')" "$summary"
    done | sort | uniq -c
    rm -rf "$replays"
}
