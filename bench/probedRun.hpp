// A program run under the frame probe (tests/frame_probe.cpp), preloaded so
// that the program itself prints nothing: started, marked twice with
// SIGUSR1, ended with Backspace as a player ends it, and its report read.
#pragma once

#include "support/support.hpp"

#include <string>
#include <vector>

namespace probedRun {

struct Report
{
    double firstWallMs = 0;           // CLOCK_MONOTONIC at the first presented frame
    double firstCpuMs = 0;            // the process's CPU time then
    long frames[2] = {};              // frames presented by each mark
    double wallMs[2] = {}, cpuMs[2] = {};
    double framesPerSecond() const { return static_cast<double>(frames[1] - frames[0]) / ((wallMs[1] - wallMs[0]) / 1e3); }
    double cpuMsPerFrame() const { return (cpuMs[1] - cpuMs[0]) / static_cast<double>(frames[1] - frames[0]); }
};

class Run
{
    // First: the process is started with them.
    fs::path program;
    fs::path report;

public:
    // `alsoPreload`: a library the program preloads after the probe ("" for none).
    Run(const fs::path& program, const fs::path& workDir, const std::vector<std::string>& args = {},
        const std::string& alsoPreload = "");
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Waits until the program has presented its first frame; throws when it does not.
    void waitForFirstFrame(double seconds = 60);
    void mark();
    // Holds Backspace (the pointer over `window`, unless it is 0) until the
    // program ends, which it must with status 0, and reads its report.
    Report end(Window window = 0);

    support::Process process;

private:
    static support::RunOptions probed(const fs::path& report, const std::vector<std::string>& args,
                                      const std::string& alsoPreload);
};

double nowMs();

} // namespace probedRun
