/*
 * Starts a program with the probe preloaded and follows it through files and signals. One
 * temporary path, handed over in the environment, links the two sides: its .first companion shows
 * that a frame was presented, and the file itself is parsed once the program has exited. Callers
 * wait for the first frame, mark twice, then call end.
 */
#include "probedRun.hpp"

#include <signal.h>
#include <time.h>

#include <sstream>
#include <stdexcept>

using namespace support;

namespace probedRun {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

namespace {

fs::path reportFile()
{
    // The process id keeps concurrent benches apart and the count separates runs within one bench,
    // as in vorthane-probe-4211-1 and vorthane-probe-4211-2.
    static int count = 0;
    return fs::temp_directory_path() /
           ("vorthane-probe-" + std::to_string(getpid()) + "-" + std::to_string(++count));
}

void removeReport(const fs::path& report)
{
    fs::remove(report);
    fs::remove(report.string() + ".first");
    fs::remove(report.string() + ".trials");
}

} // namespace

RunOptions Run::probed(const fs::path& report, const std::vector<std::string>& args, const std::string& alsoPreload)
{
    // A leftover .first under a reused process id would end waitForFirstFrame at once, so old
    // files go before the start.
    removeReport(report);
    RunOptions options;
    options.args = args;
    const std::string probe = VORTHANE_FRAME_PROBE;
    options.extraEnv = {preload(alsoPreload.empty() ? probe : probe + ":" + alsoPreload),
                        "VORTHANE_PROBE_OUT=" + report.string()};
    return options;
}

Run::Run(const fs::path& programPath, const fs::path& workDir, const std::vector<std::string>& args,
         const std::string& alsoPreload)
    : program(programPath), report(reportFile()), process(programPath, workDir, probed(report, args, alsoPreload))
{
}

Run::~Run() { removeReport(report); }

void Run::waitForFirstFrame(double seconds)
{
    if (!waitUntil([&] { return fs::exists(report.string() + ".first"); }, seconds))
        throw std::runtime_error(program.string() + " presented no frame: " + process.err());
}

void Run::mark() { kill(process.pid, SIGUSR1); }

Report Run::end(Window window)
{
    const auto status = holdBackspaceUntilExit(process, window, 30);
    if (!exitedWith(status, 0))
        throw std::runtime_error(program.string() + " did not end with status 0 on Backspace");
    std::istringstream lines(readFile(report));
    std::string word;
    long long firstWall = 0, firstCpu = 0;
    Report result;
    lines >> word >> firstWall >> firstCpu;
    // The report's times are in nanoseconds: 2500000 becomes 2.5 ms.
    result.firstWallMs = static_cast<double>(firstWall) / 1e6;
    result.firstCpuMs = static_cast<double>(firstCpu) / 1e6;
    for (int i = 0; i < 2; ++i)
    {
        long long wall = 0, cpu = 0;
        lines >> word >> result.frames[i] >> wall >> cpu;
        result.wallMs[i] = static_cast<double>(wall) / 1e6;
        result.cpuMs[i] = static_cast<double>(cpu) / 1e6;
    }
    // A failed read makes the later ones fail too, so this one check covers every field above.
    if (!lines)
        throw std::runtime_error("the frame probe wrote no complete report for " + program.string());
    return result;
}

} // namespace probedRun
