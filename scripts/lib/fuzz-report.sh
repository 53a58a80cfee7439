# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# What scripts/fuzz found, from its artifacts and its ledger.
#   known_hostile FINDING     the hostile file FINDING is, if any
#   count_findings DIR        the findings in DIR that are not hostile files
#   report_campaign           the --report: campaign.tsv added up, and the
#                             findings by kind

# known_hostile FINDING: the hostile file (tests/data/hostile/) that FINDING
# is, if any: libFuzzer names a finding after its SHA-1. Those are seeds, kept
# because they crash or stall a decoder, and are no new finding.
known_hostile() {
    [ -n "${hostile_sums:-}" ] || hostile_sums=$(cd "$project_root/tests/data/hostile" && sha1sum -- *)
    awk -v hash="${1##*-}" '$1 == hash { print "tests/data/hostile/" $2; exit }' <<< "$hostile_sums"
}

# count_findings DIR: the findings in DIR that are not hostile files.
count_findings() {
    local finding count=0
    for finding in "$1"/*; do
        [ -f "$finding" ] && [ -z "$(known_hostile "$finding")" ] && count=$((count + 1))
    done
    echo "$count"
}

# report_campaign: campaign.tsv added up, per download and target, then the
# findings by kind: how the input ended (libFuzzer's name for it), what
# 'file' makes of it and, for a crash, the sanitizer's summary on a replay.
report_campaign() {
    [ -s "$campaign/campaign.tsv" ] || { echo "no campaign yet ($campaign/campaign.tsv)"; return; }
    local finding download target ending summary known
    echo "== findings by kind"
    for finding in "$fuzz_cache"/findings/*/*/*; do
        [ -f "$finding" ] || continue
        target=$(basename "$(dirname "$finding")")
        download=$(basename "$(dirname "$(dirname "$finding")")")
        ending=$(basename "$finding")
        ending=${ending%%-*}
        known=$(known_hostile "$finding")
        summary=${known:+the seed $known}
        if [ -z "$known" ] && [ "$ending" = crash ] &&
            [ -x "$project_root/build-fuzz/$download-sanitize/tests/fuzz/fuzz_$target" ]; then
            # The replay crashes, as it should: its status is no failure here.
            summary=$({ "$project_root/build-fuzz/$download-sanitize/tests/fuzz/fuzz_$target" "$finding" 2>&1 || true; } |
                sed -n 's/^SUMMARY: //p' | sed 's|/[^ ]*/||; s/+0x[0-9a-f]*//' | head -n1)
        fi
        printf '%s %s: %s, %s %s\n' "$download" "$target" "$ending" "$(file -b "$finding" | sed 's/ - .*//; s/,.*//')" "$summary"
    done | sort | uniq -c
    echo "== the campaign, per download and target"
    awk -F '\t' '
        { key = $2 " " $3; cpu[key] += $9; runs[key] += $6; found[key] += $8; edges[key] = $7; flat[key] = $10 }
        END {
            for (key in cpu)
                printf "%s: %.2f CPU-hours, %d runs, %d coverage edges, %d findings, coverage flat for the last %d min\n",
                    key, cpu[key] / 3600, runs[key], edges[key], found[key], flat[key]
        }' "$campaign/campaign.tsv" | sort
}

