# shellcheck shell=bash
# Shared by ./run, ./test, CI and every script here. Source it: it sets
# project_root, the repository's top directory, and brings in the functions
# of scripts/lib/, each file one subject:
#   packages.sh     Debian packages the scripts need (ensure_packages)
#   build.sh        the game's CMake builds (configure_build, build_game, ...)
#   debian.sh       Debian's releases, mirror, sources and emulation
#   static-sfml.sh  SFML and FreeType built as static libraries
#   xvfb.sh         a private X server (start_xvfb, ensure_display)
#   release.sh      reproducible archives, checksums and manifests
#   fuzz-build.sh   scripts/fuzz's libraries and targets, built
#   fuzz-run.sh     its targets' table, a search, and the coverage reached
#   fuzz-corpus.sh  its corpora, and ./test's replay of them
#   fuzz-report.sh  its findings and its ledger, added up
#   tidy.sh         clang-tidy with a build's compile database
#   skips.sh        skipped tests against tests/expected-skips

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# shellcheck source=scripts/lib/packages.sh
source "$project_root/scripts/lib/packages.sh"
# shellcheck source=scripts/lib/build.sh
source "$project_root/scripts/lib/build.sh"
# shellcheck source=scripts/lib/debian.sh
source "$project_root/scripts/lib/debian.sh"
# shellcheck source=scripts/lib/static-sfml.sh
source "$project_root/scripts/lib/static-sfml.sh"
# shellcheck source=scripts/lib/xvfb.sh
source "$project_root/scripts/lib/xvfb.sh"
# shellcheck source=scripts/lib/release.sh
source "$project_root/scripts/lib/release.sh"
# shellcheck source=scripts/lib/fuzz-build.sh
source "$project_root/scripts/lib/fuzz-build.sh"
# shellcheck source=scripts/lib/fuzz-sfml3.sh
source "$project_root/scripts/lib/fuzz-sfml3.sh"
# shellcheck source=scripts/lib/fuzz-run.sh
source "$project_root/scripts/lib/fuzz-run.sh"
# shellcheck source=scripts/lib/fuzz-corpus.sh
source "$project_root/scripts/lib/fuzz-corpus.sh"
# shellcheck source=scripts/lib/fuzz-report.sh
source "$project_root/scripts/lib/fuzz-report.sh"
# shellcheck source=scripts/lib/skips.sh
source "$project_root/scripts/lib/skips.sh"
# shellcheck source=scripts/lib/tidy.sh
source "$project_root/scripts/lib/tidy.sh"
