# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# clang-tidy on the project's C++ files, with a build's compile database.
#   windows_sources        the files only the Windows build and its tests
#                          compile (git pathspecs): scripts/build-windows
#                          --test checks them, scripts/check the rest
#   in_database DIR FILE   true when DIR's compile_commands.json compiles FILE
#                          (a path below the project's top)
#   tidy_sources DIR FILE..
#                          clang-tidy on each FILE with DIR's database, one
#                          process a file and as many as cores; prints the
#                          findings and fails on any. For a MinGW build,
#                          clang is shown the cross compiler's C++ and
#                          Windows headers, which it does not find itself.

# shellcheck disable=SC2034  # used by the scripts that source this file
windows_sources=('src/*_windows.cpp' 'src/assetTrial_main.cpp' 'tests/windows/*.cpp')

in_database() {
    grep -qF "\"file\": \"$project_root/$2\"" "$1/compile_commands.json"
}

tidy_sources() {
    local dir=$1
    shift
    [ $# -gt 0 ] || return 0
    local extra=() compiler path
    compiler=$(sed -n 's/^ *"command": "\([^ ]*\).*/\1/p' "$dir/compile_commands.json" | head -n1)
    if [[ $compiler == *mingw32* ]]; then
        # The compiler's own list of header folders, less GCC's intrinsics,
        # which clang has its own of.
        while read -r path; do
            case "$path" in
                */c++*|*/x86_64-w64-mingw32/include) extra+=("--extra-arg=-isystem$(realpath "$path")") ;;
            esac
        done < <(echo | "$compiler" -x c++ -E -v - 2>&1 |
            sed -n '/#include <...> search starts here:/,/End of search list./p' | sed '1d;$d')
        extra+=(--extra-arg=-nostdinc++)
    fi
    local reports status=0
    reports=$(mktemp -d)
    # shellcheck disable=SC2016  # expanded by the bash that xargs starts
    printf '%s\0' "$@" |
        xargs -0 -n 1 -P "$(nproc 2>/dev/null || echo 2)" bash -c \
            'dir=$1 reports=$2; shift 2; file=${!#}; clang-tidy -p "$dir" --quiet "$@" > "$reports/${file//\//_}.log" 2>&1' \
            tidy "$dir" "$reports" "${extra[@]}" || status=$?
    cat "$reports"/*.log |
        grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' || true
    rm -rf "$reports"
    if [ "$status" -ne 0 ]; then
        echo "clang-tidy found problems (above)" >&2
        return 1
    fi
    echo "   clang-tidy: $# files with $dir's compile database, no findings"
}
