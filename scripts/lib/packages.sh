# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# Debian's packages the project's scripts need (listed in
# scripts/debian-packages), installed when missing.
#   ensure_packages USE..  installs the packages that USE needs when any is
#                          missing; waits (up to 10 minutes) for another apt
#                          or dpkg that holds the lock
#   apt_offers PACKAGE     true when apt has a version of PACKAGE to install

# True when apt has a version of the package to install: one that a release
# has dropped may still be known to apt, with no candidate.
apt_offers() {
    # grep reads to the end: with -q it may stop early, apt-cache then dies
    # of SIGPIPE, and under pipefail a package on offer looks missing.
    apt-cache policy "$1" 2>/dev/null | grep 'Candidate: [^(]' >/dev/null
}

# Another script (or the system's own updates) may be installing: apt then
# waits for its locks, saying so, for up to 10 minutes, instead of failing.
apt_wait=(-o DPkg::Lock::Timeout=600)

ensure_packages() {
    local wanted=() optional=() name uses use
    while read -r name uses; do
        case "$name" in ''|'#'*) continue ;; esac
        for use in "$@"; do
            case " $uses " in
                *" $use "*) wanted+=("$name"); break ;;
                *" $use? "*) optional+=("$name"); break ;;
            esac
        done
    done < "$project_root/scripts/debian-packages"

    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "Not a Debian-based system: make sure these are installed: ${wanted[*]}" >&2
        return 0
    fi
    local missing=() optional_missing=()
    for name in "${wanted[@]}"; do
        [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ] || missing+=("$name")
    done
    for name in "${optional[@]}"; do
        [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ] || optional_missing+=("$name")
    done
    # A package only some releases have counts as missing where apt offers it.
    if [ ${#optional_missing[@]} -gt 0 ] && [ ${#missing[@]} -eq 0 ]; then
        for name in "${optional_missing[@]}"; do
            apt_offers "$name" && missing+=("$name")
        done
        [ ${#missing[@]} -eq 0 ] && return 0
    fi
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages (${missing[*]}) and no sudo: install them as root first." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get "${apt_wait[@]}" update -q
    for name in "${optional_missing[@]}"; do
        [[ " ${missing[*]} " == *" $name "* ]] && continue
        apt_offers "$name" && missing+=("$name")
    done
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${apt_wait[@]}" install -y -q --no-install-recommends \
        "${missing[@]}"
}
