# shellcheck shell=bash
# shellcheck disable=SC2154  # project_root: set by scripts/common.sh, which sources this file
# The game's CMake builds, in build/ unless build_dir names another folder,
# from one of the presets in CMakePresets.json: `default` unless preset
# names another (CMake before 3.21 reads none, and builds the default's way).
#   configure_build [ARG..] configures only
#   build_only TARGET       builds one target (and what it needs)
#   build_game [ARG..]      configures and builds everything
#   project_version DIR     the project's version, as the build in DIR configured it
#   cmake_list ITEM..       prints the items as one CMake list (a;b;c)
#   preloadable LIBRARY     prints LIBRARY's path for LD_PRELOAD, which the
#                           loader splits at spaces: where the path has one
#                           (a clone in "My Games"), a link to it in /tmp

configure_build() {
    local ci=()
    [ "${CI:-}" = true ] && ci=(-DVORTHANE_WARNINGS_AS_ERRORS=ON)
    local chosen=(--preset "${preset:-default}")
    if ! cmake --help 2>/dev/null | grep -e --preset >/dev/null; then
        # The default preset asks for nothing an older CMake does not do anyway.
        if [ "${preset:-default}" != default ]; then
            echo "the $preset build needs CMake 3.21 or later, for its preset" >&2
            return 1
        fi
        chosen=()
    fi
    cmake "${chosen[@]}" -S "$project_root" -B "${build_dir:-$project_root/build}" "${ci[@]}" "$@" >/dev/null
}

build_only() {
    cmake --build "${build_dir:-$project_root/build}" --parallel "$(nproc 2>/dev/null || echo 2)" --target "$1"
}

build_game() {
    configure_build "$@"
    build_only all
}

project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

cmake_list() {
    (IFS=';'; echo "$*")
}

preloadable() {
    if [[ $1 != *[[:space:]]* ]]; then
        echo "$1"
        return
    fi
    local link
    link=/tmp/vorthane-preload-$(echo "$1" | sha256sum | cut -c1-16)-$(basename "$1")
    ln -sfn "$1" "$link"
    echo "$link"
}
