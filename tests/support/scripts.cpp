/*
 * Runs a project shell function through the call-function script and hands back the finished
 * Command, its status and output included.
 */
#include "scripts.hpp"

#include "fixtures.hpp"

#include <sys/stat.h>

namespace support {

Command scriptFunction(const std::vector<std::string>& words, const fs::path& workDir,
                       const std::vector<std::string>& environment, mode_t mask)
{
    std::vector<std::string> call = {(sourceDir() / "tests/support/call-function").string()};
    call.insert(call.end(), words.begin(), words.end());
    RunOptions options;
    options.extraEnv = environment;
    // The child takes the umask it is forked with.
    const mode_t old = umask(mask);
    Command command(call, workDir, 300, options);
    // The umask is process-wide: left changed, it would alter the mode of files the test creates
    // later.
    umask(old);
    return command;
}

} // namespace support
