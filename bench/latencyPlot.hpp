// The latency bench's figures for one subject in one place, and a picture
// of their distributions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace latencyPlot {

struct Series
{
    std::string where, subject;
    std::vector<double> latencyMs;    // one per move that showed
    std::vector<double> pollMs;       // the round trip of each read of the screen
    int missed = 0;                   // moves not shown within a second
    double framesPerSecond = 0;
    double directAfterS = -1;         // when it was drawn straight to the screen once shown; -1: never
    int windowX = 0, windowY = 0;     // where its window was on the screen

    // The second half of the same measurement.
    void add(const Series& more);
};

// The value below which p percent of them lie (nearest rank); 0 for none.
double percentile(std::vector<double> values, double p);

// One panel per place, each with every subject's cumulative distribution
// (the share of moves shown by then) against milliseconds; a PNG.
void draw(const std::vector<Series>& all, const std::filesystem::path& file);

} // namespace latencyPlot
