# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# Skipped tests against the list of those that may be (tests/expected-skips).
#   this_machine            prints the release, architecture and whether
#                           there is a GPU, as the list names them
#   junit_cases REPORT      prints ctest's JUnit report, or GoogleTest's XML
#                           one, as one line a test: passed|failed|skipped|
#                           notrun, name, reason
#   compare_skips JUNIT     fails, naming each, on a skip that the list does
#                           not expect here and on an expected one that ran

this_machine() {
    local release arch gpu=no
    # Debian testing and unstable name no version.
    release=$(. /etc/os-release && echo "${VERSION_ID:-testing}")
    release=${release%%.*}
    arch=$(dpkg --print-architecture 2>/dev/null || uname -m)
    compgen -G '/dev/dri/renderD*' >/dev/null && gpu=yes
    echo "$release $arch $gpu"
}

# ctest writes each case as <testcase name=".." .. status="run|fail|notrun">,
# a skip with a <skipped/> element, and the case's output in <system-out>;
# its reason is the line after GoogleTest's "Skipped", else the output's
# last line. GoogleTest writes <testcase name=".." .. result="completed|
# skipped" .. classname="SUITE">, closed at once when it passed, with a
# <failure> or a <skipped message="FILE:LINE&#x0A;REASON"> inside.
junit_cases() {
    awk '
        function unescape(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
            return s
        }
        function flush() {
            if (name == "") return
            gsub(/\t/, " ", reason)
            print state "\t" name "\t" reason
            name = ""
        }
        /<testcase / {
            flush()
            match($0, / name="[^"]*"/)
            name = unescape(substr($0, RSTART + 7, RLENGTH - 8))
            sub(/  # .*/, "", name)   # the parameter ctest adds to a GoogleTest name
            reason = ""; afterSkipped = 0
            if ($0 ~ / result="/) {
                match($0, / classname="[^"]*"/)
                name = unescape(substr($0, RSTART + 12, RLENGTH - 13)) "." name
                state = / result="skipped"/ ? "skipped" : "passed"
                if ($0 ~ /\/>[ \t]*$/) flush()
            } else
                state = /status="run"/ ? "passed" : /status="fail"/ ? "failed" : "notrun"
            next
        }
        name == "" { next }
        /<failure/ { state = "failed"; next }
        /<skipped message="/ {
            state = "skipped"
            match($0, /message="[^"]*"/)
            reason = unescape(substr($0, RSTART + 9, RLENGTH - 10))
            sub(/^[^&]*&#x0A;/, "", reason); gsub(/&#x0A;/, " ", reason)
            afterSkipped = 2
            next
        }
        /<skipped/ { state = "skipped"; next }
        /<\/testcase>/ { flush(); next }
        {
            line = $0
            sub(/^[ \t]*<system-out>/, "", line); sub(/<\/system-out>[ \t]*$/, "", line)
            line = unescape(line)
            if (afterSkipped == 1) { reason = line; afterSkipped = 2 }
            else if (line ~ /: Skipped$/) afterSkipped = 1
            else if (afterSkipped == 0 && line ~ /[^ \t]/) reason = line
        }
        END { flush() }
    ' "$1"
}

compare_skips() {
    local junit=$1 list=${2:-$project_root/tests/expected-skips}
    local release arch gpu
    read -r release arch gpu < <(this_machine)
    local expected=() why=() pattern r a g unless because
    while IFS=$'\t' read -r pattern r a g unless because; do
        case "$pattern" in ''|'#'*) continue ;; esac
        # shellcheck disable=SC2053  # the list's fields are patterns
        [[ $release == $r && $arch == $a && $gpu == $g ]] || continue
        if [ "$unless" != - ] && [ "$(printenv "${unless%%=*}")" = "${unless#*=}" ]; then
            continue
        fi
        expected+=("$pattern")
        why+=("$because")
    done < "$list"

    local state name reason i listed bad=0 skipped=0
    while IFS=$'\t' read -r state name reason; do
        listed=-1
        for i in "${!expected[@]}"; do
            # shellcheck disable=SC2053
            if [[ $name == ${expected[$i]} ]]; then listed=$i; break; fi
        done
        if [ "$state" = skipped ]; then
            skipped=$((skipped + 1))
            if [ "$listed" -lt 0 ]; then
                echo "unexpected skip on Debian $release, $arch, GPU: $gpu: $name: ${reason:-no reason given}" >&2
                bad=1
            fi
        elif [ "$state" = passed ] && [ "$listed" -ge 0 ]; then
            echo "expected to be skipped here (${why[$listed]}), but it ran and passed: $name;" \
                "tests/expected-skips is out of date" >&2
            bad=1
        fi
    done < <(junit_cases "$junit")
    [ "$bad" -eq 0 ] && echo "== skips: $skipped, each expected on Debian $release, $arch, GPU: $gpu (tests/expected-skips)"
    return "$bad"
}
