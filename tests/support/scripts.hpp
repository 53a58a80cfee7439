// The project's shell functions (scripts/common.sh and scripts/lib/),
// called from a test with plain arguments: no shell in a test's strings.
#pragma once

#include "process.hpp"

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

// Runs `words` (a function's name and its arguments) in `workDir`, with
// `environment` (NAME=value) added and the given umask.
Command scriptFunction(const std::vector<std::string>& words, const fs::path& workDir,
                       const std::vector<std::string>& environment = {}, mode_t mask = 022);

} // namespace support
