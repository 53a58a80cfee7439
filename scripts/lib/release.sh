# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# Releases that anyone can rebuild bit for bit.
#   source_date_epoch      prints the time every release file is stamped with
#   pack_release DIR NAME ARCHIVE
#                          packs DIR/NAME into ARCHIVE (.tar.gz or .zip), the
#                          same bytes for the same files
#   write_checksums DIR    writes DIR/SHA256SUMS for every other file in DIR
#   check_checksums DIR    checks that DIR/SHA256SUMS lists exactly DIR's other
#                          files, each with its right checksum
#   write_manifest FILE PATH..
#                          records the files a build made, one path a line
#   read_manifest FILE     prints them, failing when one is missing
#   linux_arches           the Linux downloads' architectures (scripts/linux-arches)
#   linux_arch ARCH FIELD  one of its fields: debian, machine, loader or kind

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

# write_manifest FILE PATH..: what a build made, for the script that called
# it to read back (read_manifest), rather than the last lines of its log.
write_manifest() {
    local file=$1
    shift
    printf '%s\n' "$@" > "$file.part"
    mv "$file.part" "$file"
}

read_manifest() {
    local file=$1 path
    if [ ! -s "$file" ]; then
        echo "no manifest at $file: the build did not finish" >&2
        return 1
    fi
    while IFS= read -r path; do
        if [ ! -s "$path" ]; then
            echo "$file names $path, which is missing" >&2
            return 1
        fi
        echo "$path"
    done < "$file"
}

linux_arches() {
    awk -F'\t' '!/^#/ && NF { print $1 }' "$project_root/scripts/linux-arches"
}

linux_arch() {
    local column
    case $2 in debian) column=2 ;; machine) column=3 ;; loader) column=4 ;; kind) column=5 ;;
        *) echo "linux_arch: no field '$2'" >&2; return 1 ;; esac
    awk -F'\t' -v arch="$1" -v column="$column" '!/^#/ && $1 == arch { print $column; found = 1 }
        END { exit !found }' "$project_root/scripts/linux-arches"
}
