# Shared by ./run, ./test and CI. Source it; it defines:
#   project_root           the repository's top directory
#   ensure_packages USE..  installs the packages that USE needs (see
#                          scripts/debian-packages) when any is missing
#   build_game [CMAKE-ARG..] configures build/ and builds everything in it
#   configure_build [ARG..] configures build/ only
#   build_only TARGET       builds one target (and what it needs) in build/
#   ensure_emulation ARCH  lets this machine run programs of Debian's ARCH (arm64)
#                          through QEMU's user-mode emulation
#   apt_mirrors            prints the Debian mirror (and security mirror) apt uses
#   debian_source CACHE CODENAME PACKAGE
#                          fetches and unpacks a Debian source package once
#   build_static_sfml PREFIX FREETYPE-SRC SFML-SRC [CMAKE-ARG..]
#                          builds FreeType and SFML as static libraries into PREFIX
#   start_xvfb [SECONDS]   starts a private 1920x1080 Xvfb, exports DISPLAY,
#                          sets xvfb_pid
#   source_date_epoch      prints the time every release file is stamped with
#   pack_release DIR NAME ARCHIVE
#                          packs DIR/NAME into ARCHIVE (.tar.gz or .zip), the
#                          same bytes for the same files
#   write_checksums DIR    writes DIR/SHA256SUMS for every other file in DIR
#   check_checksums DIR    checks that DIR/SHA256SUMS lists exactly DIR's other
#                          files, each with its right checksum
# They work on build/ unless build_dir names another directory.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# True when apt has a version of the package to install: one that a release
# has dropped may still be known to apt, with no candidate.
apt_offers() {
    # grep reads to the end: with -q it may stop early, apt-cache then dies
    # of SIGPIPE, and under pipefail a package on offer looks missing.
    apt-cache policy "$1" 2>/dev/null | grep 'Candidate: [^(]' >/dev/null
}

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
    "${sudo[@]}" apt-get update -q
    for name in "${optional_missing[@]}"; do
        [[ " ${missing[*]} " == *" $name "* ]] && continue
        apt_offers "$name" && missing+=("$name")
    done
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_build() {
    local ci=()
    [ "${CI:-}" = true ] && ci=(-DVORTHANE_WARNINGS_AS_ERRORS=ON)
    cmake -S "$project_root" -B "${build_dir:-$project_root/build}" "${ci[@]}" "$@" >/dev/null
}

build_only() {
    cmake --build "${build_dir:-$project_root/build}" --parallel "$(nproc 2>/dev/null || echo 2)" --target "$1"
}

build_game() {
    configure_build "$@"
    build_only all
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

# Prints "MAIN-URI SECURITY-URI": the Debian mirror this machine's apt uses
# for its own release, read from its sources (one-line and deb822 formats);
# the security URI may be "-".
apt_mirrors() {
    local host_codename
    host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v want="$host_codename" '
            function consider(types, uris, suites,   n, i, s) {
                if (types !~ /(^| )deb( |$)/) return
                n = split(suites, s, " ")
                for (i = 1; i <= n; i++) {
                    if (s[i] == want && main == "") main = uris
                    if (s[i] == want "-security" && security == "") security = uris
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
# releases), the upstream tarball is unpacked as it is.
debian_source() {
    local cache=$1 codename=$2 package=$3 mirror
    local src=$cache/src/$codename
    local apt=(-q -o "Dir::Etc::SourceList=$cache/apt/$codename.list" -o Dir::Etc::SourceParts=/nonexistent
               -o "Dir::State::Lists=$cache/apt/lists-$codename" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    mkdir -p "$src" "$cache/apt/lists-$codename/partial"
    source_file() { ls "$src/${package}_"*"$1" 2>/dev/null | head -n1; }
    if [ -z "$(source_file .dsc)" ] && [ ! -e "$src/$package.fetched" ]; then
        read -r mirror _ < <(apt_mirrors) || true
        if [ -z "${mirror:-}" ]; then
            echo "found no Debian mirror in this machine's apt sources (/etc/apt/sources.list*)" >&2
            return 1
        fi
        echo "deb-src $mirror $codename main" > "$cache/apt/$codename.list"
        apt-get "${apt[@]}" update >&2
        (cd "$src" && apt-get "${apt[@]}" --download-only source "$package" >&2) || true
        date > "$src/$package.fetched"
    fi
    local dsc orig dir
    dsc=$(source_file .dsc)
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
        orig=$(ls "$src/${package}_"*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | grep -v 'orig-' | head -n1 || true)
        if [ -z "$orig" ]; then
            echo "could not fetch the source of $package from $codename" >&2
            rm -f "$src/$package.fetched"
            return 1
        fi
        dir=$src/$(basename "$orig" | sed 's/\.orig\.tar\..*//')
        echo "note: $package from $codename: no Debian .dsc on the mirror, unpacking the upstream tarball $(basename "$orig")" >&2
        if [ ! -d "$dir" ]; then
            mkdir -p "$dir.part"
            tar -xf "$orig" -C "$dir.part" --strip-components=1
            mv "$dir.part" "$dir"
        fi
    fi
    echo "$dir"
}

# build_static_sfml PREFIX FREETYPE-SRC SFML-SRC [CMAKE-ARG..]: FreeType and
# then SFML (graphics, window, system) as static libraries into PREFIX, with
# the CMake arguments given (a toolchain, say) for both; once: PREFIX/.complete
# marks a finished build. Copies both licences to PREFIX/licenses.
build_static_sfml() {
    local prefix=$1 freetype_src=$2 sfml_src=$3
    shift 3
    [ -e "$prefix/.complete" ] && return 0
    local build=$prefix.build jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    rm -rf "$prefix" "$build"
    echo "== FreeType ($(basename "$freetype_src")), static"
    # Only what SFML needs: no HarfBuzz, PNG, bzip2, Brotli, nor a zlib of the
    # system's (FreeType's own is built in).
    cmake -S "$freetype_src" -B "$build/freetype" "$@" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_DISABLE_ZLIB=ON >/dev/null
    cmake --build "$build/freetype" --parallel "$jobs" >/dev/null
    cmake --install "$build/freetype" >/dev/null

    echo "== SFML ($(basename "$sfml_src")), static"
    # Debian's source has no prebuilt extlibs/: SFML uses the FreeType above.
    cmake -S "$sfml_src" -B "$build/sfml" "$@" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DSFML_USE_SYSTEM_DEPS=ON -DSFML_BUILD_AUDIO=OFF -DSFML_BUILD_NETWORK=OFF \
        -DSFML_BUILD_EXAMPLES=OFF -DSFML_BUILD_DOC=OFF >/dev/null
    cmake --build "$build/sfml" --parallel "$jobs" >/dev/null
    cmake --install "$build/sfml" >/dev/null

    mkdir -p "$prefix/licenses"
    cp "$sfml_src/license.md" "$prefix/licenses/SFML.txt"
    cp "$freetype_src/docs/FTL.TXT" "$prefix/licenses/FreeType.txt"
    rm -rf "$build"
    date > "$prefix/.complete"
}

# start_xvfb [SECONDS]: a private 1920x1080 Xvfb on a display number it picks
# itself; waits up to SECONDS (default 10) for it, exports DISPLAY and sets
# xvfb_pid, or fails when it did not come up.
start_xvfb() {
    local seconds=${1:-10} file i
    file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < seconds * 10; i++)); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    DISPLAY=:$(head -n1 "$file")
    rm -f "$file"
    if [ "$DISPLAY" = : ]; then
        echo "Xvfb did not start within $seconds s" >&2
        return 1
    fi
    export DISPLAY
}

# ---- Releases that anyone can rebuild bit for bit -------------------------------

# The time stamp of every file in a release: SOURCE_DATE_EPOCH where the
# caller set it, otherwise the commit time of HEAD, so that a rebuild of the
# same commit, on any day, stamps the same time.
source_date_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    else
        git -C "$project_root" log -1 --format=%ct
    fi
}

# pack_release DIR NAME ARCHIVE: packs the tree DIR/NAME into ARCHIVE, a
# .tar.gz or a .zip, with nothing of the machine or the moment in it: members
# in byte order of their names, owned by root, readable by all and writable
# by the owner alone (whatever the umask was), each stamped with
# source_date_epoch; no name or time in the gzip header, no owners or extra
# time stamps in the zip (whose DOS times are local times: UTC here).
pack_release() {
    local dir=$1 name=$2 archive=$3 epoch
    epoch=$(source_date_epoch)
    rm -f "$archive"
    chmod -R u+rw,go-w,a+rX "$dir/$name"
    case $archive in
        *.tar.gz)
            LC_ALL=C tar --sort=name --format=gnu --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
                -C "$dir" -cf - "$name" | gzip -9 -n > "$archive" ;;
        *.zip)
            find "$dir/$name" -exec touch --no-dereference --date="@$epoch" {} +
            (cd "$dir" && find "$name" -print | LC_ALL=C sort |
                TZ=UTC zip -q -X -9 --names-stdin "$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")") ;;
        *) echo "pack_release: $archive: neither .tar.gz nor .zip" >&2; return 1 ;;
    esac
}

# write_checksums DIR: DIR/SHA256SUMS, in the format 'sha256sum -c' reads
# (run in DIR), for every other file in DIR, in byte order of their names.
write_checksums() {
    local dir=$1
    local sums
    sums=$(cd "$dir" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\0' | LC_ALL=C sort -z |
        xargs -0 --no-run-if-empty sha256sum --)
    echo "$sums" > "$dir/SHA256SUMS"
}

check_checksums() {
    local dir=$1 listed present
    if [ ! -f "$dir/SHA256SUMS" ]; then
        echo "$dir has no SHA256SUMS" >&2
        return 1
    fi
    listed=$(sed 's/^[0-9a-f]\{64\} [ *]//' "$dir/SHA256SUMS" | LC_ALL=C sort)
    present=$(cd "$dir" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
    if [ "$listed" != "$present" ]; then
        echo "$dir/SHA256SUMS does not list exactly the files beside it (< listed, > present):" >&2
        diff <(echo "$listed") <(echo "$present") | grep '^[<>]' >&2
        return 1
    fi
    (cd "$dir" && sha256sum --check --strict --quiet SHA256SUMS)
}
