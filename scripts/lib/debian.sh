# shellcheck shell=bash
# Debian itself: its releases, its mirror, its source packages, and its
# other architectures through QEMU.
#   debian_releases        prints the releases the project is tried on, oldest first
#   debian_release NAME, debian_codename NAME
#                          print the release (11) or code name (bullseye) of
#                          a release named either way; fail for any other
#   ensure_emulation ARCH  lets this machine run programs of Debian's ARCH (arm64)
#                          through QEMU's user-mode emulation
#   apt_mirrors ROOT       prints the Debian mirror (and security mirror) apt uses
#   ensure_build_user NAME makes a system user and group NAME for builds that
#                          must not run as root, once
#   debian_source CACHE CODENAME PACKAGE [upstream]
#                          fetches and unpacks a Debian source package once

# Every Debian release the project is tried on, with its code name.
debian_release_names=(11:bullseye 12:bookworm 13:trixie testing:testing)

debian_releases() {
    local entry releases=()
    for entry in "${debian_release_names[@]}"; do releases+=("${entry%%:*}"); done
    echo "${releases[*]}"
}

# debian_release NAME / debian_codename NAME: the release (11) or the code
# name (bullseye) of a release named either way; fail for any other name.
debian_release() { debian_release_field "$1" release; }
debian_codename() { debian_release_field "$1" codename; }

debian_release_field() {
    local entry
    for entry in "${debian_release_names[@]}"; do
        if [ "$1" = "${entry%%:*}" ] || [ "$1" = "${entry#*:}" ]; then
            if [ "$2" = release ]; then echo "${entry%%:*}"; else echo "${entry#*:}"; fi
            return 0
        fi
    done
    return 1
}

# The kernel hands a foreign program to QEMU through binfmt_misc: that must
# be mounted, and QEMU registered with the fix-binary flag (F) so that it
# also works inside a root that has no QEMU of its own. update-binfmts does
# both; neither survives a reboot, so this runs every time.
ensure_emulation() {
    local arch=$1 machine
    case $arch in
        arm64) machine=aarch64 ;;
        *) echo "no emulation for the architecture $arch" >&2; return 1 ;;
    esac
    ensure_packages emulation
    [ -e "/proc/sys/fs/binfmt_misc/qemu-$machine" ] || update-binfmts --enable "qemu-$machine"
    if ! grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$machine" 2>/dev/null ||
        ! grep -q '^flags:.*F' "/proc/sys/fs/binfmt_misc/qemu-$machine"; then
        echo "could not register QEMU for $machine programs with the kernel (binfmt_misc)" >&2
        return 1
    fi
}

# apt_mirrors ROOT: prints "MAIN-URI SECURITY-URI", the Debian mirror that
# apt uses for the own release of the system under ROOT (/ for this
# machine), read from its sources (one-line and deb822 formats); the security
# URI may be "-". Prints nothing where the sources name no such suite.
apt_mirrors() {
    local etc=${1%/}/etc host_suites
    # shellcheck source=/dev/null  # the system's own
    host_suites=$(. "$etc/os-release" && echo "${VERSION_CODENAME:-}")
    # Debian testing's os-release names the release to come (forky), while
    # its sources name the suite: testing, or unstable.
    case $(cat "$etc/debian_version" 2>/dev/null) in */sid) host_suites+=" testing unstable sid" ;; esac
    # A machine has some of these files, not all: the missing ones are no
    # failure (under pipefail the caller would take cat's status for it).
    { cat "$etc/apt/sources.list" "$etc"/apt/sources.list.d/*.list "$etc"/apt/sources.list.d/*.sources 2>/dev/null || true; } |
        awk -v want="$host_suites" '
            BEGIN { split(want, w, " "); for (i in w) wanted[w[i]] = 1 }
            function consider(types, uris, suites,   n, i, s) {
                if (types !~ /(^| )deb( |$)/) return
                n = split(suites, s, " ")
                for (i = 1; i <= n; i++) {
                    if (s[i] in wanted && main == "") main = uris
                    if (s[i] ~ /-security$/ && substr(s[i], 1, length(s[i]) - 9) in wanted && security == "") security = uris
                }
            }
            function flush() { if (uris != "") consider(types, uris, suites); types = uris = suites = "" }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^Types:/  { sub(/^Types:[ \t]*/, "");  types = $0; next }
            /^URIs:/   { sub(/^URIs:[ \t]*/, "");   split($0, u, " "); uris = u[1]; next }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0; next }
            /^deb[ \t]/ {
                flush()
                i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                consider("deb", $i, $(i + 1))
                next
            }
            END { flush(); if (main != "") print main, (security == "" ? "-" : security) }'
}

# debian_source CACHE CODENAME PACKAGE: fetches PACKAGE's source from CODENAME
# on this machine's Debian mirror into CACHE/src and unpacks it, once; prints
# the unpacked directory. Uses a private apt configuration in CACHE/apt: the
# system's own sources stay as they are. Where the mirror serves the
# upstream tarball but not Debian's .dsc (seen with trixie's point
# releases), or where the fourth argument is "upstream", the upstream
# tarball is unpacked as it is, without Debian's patches.
debian_source() {
    local cache=$1 codename=$2 package=$3 want=${4:-debian} mirror
    local src=$cache/src/$codename
    local apt=(-q -o "Dir::Etc::SourceList=$cache/apt/$codename.list" -o Dir::Etc::SourceParts=/nonexistent
               -o "Dir::State::Lists=$cache/apt/lists-$codename" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    mkdir -p "$src" "$cache/apt/lists-$codename/partial"
    source_file() {
        local file
        for file in "$src/${package}_"*"$1"; do
            [ -e "$file" ] && { echo "$file"; return; }
        done
    }
    if [ -z "$(source_file .dsc)" ] && [ ! -e "$src/$package.fetched" ]; then
        read -r mirror _ < <(apt_mirrors /) || true
        if [ -z "${mirror:-}" ]; then
            echo "found no Debian mirror in this machine's apt sources (/etc/apt/sources.list*)" >&2
            return 1
        fi
        echo "deb-src $mirror $codename main" > "$cache/apt/$codename.list"
        apt-get "${apt[@]}" update >&2
        (cd "$src" && apt-get "${apt[@]}" --download-only source "$package" >&2) || true
        date > "$src/$package.fetched"
    fi
    local dsc orig dir candidate
    dsc=
    [ "$want" = upstream ] || dsc=$(source_file .dsc)
    if [ -n "$dsc" ]; then
        dir=$src/$(basename "$dsc" .dsc)
        if [ ! -d "$dir" ]; then
            # Unpacked aside and moved in place when whole, so that a failed
            # unpacking is never taken for a source tree. dpkg-source runs
            # on the real clock: it stamps its list of applied patches
            # "now", which fails under libfaketime (scripts/check-reproducible
            # shifts the clock with it), leaving the patches unapplied.
            rm -rf "$dir.part"
            if ! env -u LD_PRELOAD -u FAKETIME dpkg-source --no-check -x "$dsc" "$dir.part" >&2; then
                rm -rf "$dir.part"
                echo "could not unpack the source of $package ($(basename "$dsc"))" >&2
                return 1
            fi
            mv "$dir.part" "$dir"
        fi
    else
        orig=
        for candidate in "$src/${package}_"*.orig.tar.*; do
            case ${candidate##*/} in *.asc|*orig-*) continue ;; esac
            [ -e "$candidate" ] && { orig=$candidate; break; }
        done
        if [ -z "$orig" ]; then
            echo "could not fetch the source of $package from $codename" >&2
            rm -f "$src/$package.fetched"
            return 1
        fi
        dir=$src/$(basename "$orig" | sed 's/\.orig\.tar\..*//')
        [ "$want" = upstream ] ||
            echo "note: $package from $codename: no Debian .dsc on the mirror, unpacking the upstream tarball $(basename "$orig")" >&2
        if [ ! -d "$dir" ]; then
            mkdir -p "$dir.part"
            tar -xf "$orig" -C "$dir.part" --strip-components=1
            mv "$dir.part" "$dir"
        fi
    fi
    echo "$dir"
}

# ensure_build_user NAME: a system user and group of that name, with no home,
# for a build that is to run as someone other than root.
ensure_build_user() {
    id "$1" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent "$1"
}
