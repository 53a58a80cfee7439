// Measures the game against the plain scene (the same loads, draws and loop
// in a window the library makes, without what the game adds) and against a
// bare SFML window of the same size and settings, from outside all of them:
// frames presented per second and CPU per frame in a steady run, wall and
// CPU time to the first presented frame, peak resident memory, and the
// failure path (all assets missing). Each round runs the game, the plain
// scene, the bare window, the game and the plain scene with large art, the
// failure path (and the Linux release's game, when given), in an order that
// turns from round to round, so the machine's drift falls on all of them
// alike.
//
//   bench [--rounds N] [--seconds S] [--release DIR]
//
// DIR: an unpacked Linux release (scripts/build-linux), whose game is run
// beside this build's on the same assets.

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "probedRun.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace support;
using probedRun::nowMs;

namespace {

double cpuMs(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

using Figures = std::map<std::string, double>;

// One steady run of a program that shows the window and ends on Backspace.
Figures steadyRun(const fs::path& program, const fs::path& workDir, double seconds)
{
    movePointer(960, 540);
    const double startMs = nowMs();
    probedRun::Run run(program, workDir);
    run.waitForFirstFrame();
    sleepFor(1.0);   // past the first frames' glyph and texture uploads
    run.mark();
    sleepFor(seconds);
    run.mark();
    const probedRun::Report report = run.end();
    return {
        {"frames per second", report.framesPerSecond()},
        {"CPU ms per frame", report.cpuMsPerFrame()},
        {"wall ms to first frame", report.firstWallMs - startMs},
        {"CPU ms to first frame", report.firstCpuMs},
        {"peak resident MiB", static_cast<double>(run.process.usage.ru_maxrss) / 1024.0},
    };
}

// The game started where none of its assets are: it must fail, and fast.
Figures failureRun(const fs::path& emptyDir)
{
    const double startMs = nowMs();
    Process game(gameExecutable(), emptyDir);
    const auto status = game.waitExit(60);
    if (!exitedWith(status, 1))
        throw std::runtime_error("the game did not fail with status 1 without its assets");
    return {{"wall ms to exit", nowMs() - startMs},
            {"CPU ms to exit", cpuMs(game.usage)},
            {"peak resident MiB", static_cast<double>(game.usage.ru_maxrss) / 1024.0}};
}

void writeNoisePng(const fs::path& file, unsigned size, unsigned seed)
{
    sf::Image image;
    sfmlCompat::createImage(image, size, size, sf::Color::Black);
    unsigned state = seed;
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x)
        {
            state = state * 1664525u + 1013904223u;
            sfmlCompat::setPixel(image, x, y,
                                 sf::Color(static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                                           static_cast<std::uint8_t>(state >> 8), (x + y) % 7 ? 255 : 0));
        }
    if (!image.saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "%9.2f (%.2f-%.2f)", median(values),
                  *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    return text;
}

// The best round: the most frames per second, the least of anything else.
double best(const std::string& metric, const std::vector<double>& values)
{
    return metric == "frames per second" ? *std::max_element(values.begin(), values.end())
                                         : *std::min_element(values.begin(), values.end());
}

std::string ratios(const std::vector<double>& top, const std::vector<double>& bottom)
{
    std::vector<double> each;
    std::string rounds;
    for (size_t i = 0; i < top.size(); ++i)
    {
        each.push_back(top[i] / bottom[i]);
        char one[16];
        std::snprintf(one, sizeof one, "%s%.2f", i ? " " : "", each.back());
        rounds += one;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f  [", median(each));
    return text + rounds + "]";
}

struct Series
{
    std::map<std::string, std::vector<double>> values;
    void add(const Figures& figures)
    {
        for (const auto& [metric, value] : figures)
            values[metric].push_back(value);
    }
};

void table(const char* title, const Series& top, const Series& bottom, const char* topName, const char* bottomName,
           const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::printf("\n%s\n", title);
    std::printf("  %-28s %-26s %-26s %-5s %s\n", "figure", topName, bottomName, "best",
                "ratio: median  [per round]");
    for (const auto& [topMetric, bottomMetric] : rows)
    {
        const auto& t = top.values.at(topMetric);
        const auto& b = bottom.values.at(bottomMetric);
        std::printf("  %-28s %-26s %-26s %5.2f %s\n", topMetric.c_str(), spread(t).c_str(), spread(b).c_str(),
                    best(topMetric, t) / best(bottomMetric, b), ratios(t, b).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double seconds = 5;
    fs::path release;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(0.5, std::atof(argv[++i]));
        else if (arg == "--release" && i + 1 < argc)
            release = fs::path(argv[++i]) / "libexec" / "vorthane-run" / "vorthane-run";
        else
        {
            std::fprintf(stderr, "usage: bench [--rounds N] [--seconds S] [--release UNPACKED-LINUX-RELEASE]\n");
            return 2;
        }
    }
    if (!release.empty() && !fs::is_regular_file(release))
    {
        std::fprintf(stderr, "bench: no game in that release: %s\n", release.c_str());
        return 2;
    }

    try
    {
        startXvfb(1920, 1080);
        ScratchDir large;
        writeNoisePng(large.path / "VorthaneBoi.png", 1024, 1);
        writeNoisePng(large.path / "robotToFix.png", 1024, 2);
        fs::copy_file(stagedFont(), large.path / "chintzy.ttf");
        ScratchDir empty;
        const fs::path stagedAssets = VORTHANE_STAGED_ASSETS;

        std::printf("Vorthane Run! bench: %d rounds of %.1f s steady runs on Xvfb 1920x1080x24, %ld cores\n", rounds,
                    seconds, sysconf(_SC_NPROCESSORS_ONLN));
        Series game, plainScene, baseline, releaseGame, largeGame, largePlainScene, failure;
        // Each round runs every program once; round 0 only warms the disk
        // cache and is not counted, and the order turns from round to round,
        // so that no program always starts right after the same one. Each
        // starts on a settled X server: the previous program's last frames
        // may still keep it busy.
        struct Subject
        {
            Series& series;
            std::function<Figures()> run;
        };
        std::vector<Subject> subjects = {
            {game, [&] { return steadyRun(gameExecutable(), stagedAssets, seconds); }},
            {plainScene, [&] { return steadyRun(VORTHANE_PLAIN_SCENE, stagedAssets, seconds); }},
            {baseline, [&] { return steadyRun(VORTHANE_BASELINE, stagedAssets, seconds); }},
            {largeGame, [&] { return steadyRun(gameExecutable(), large.path, seconds); }},
            {largePlainScene, [&] { return steadyRun(VORTHANE_PLAIN_SCENE, large.path, seconds); }},
            {failure, [&] { return failureRun(empty.path); }},
        };
        if (!release.empty())
            subjects.push_back({releaseGame, [&] { return steadyRun(release, stagedAssets, seconds); }});
        for (int round = 0; round <= rounds; ++round)
        {
            std::fprintf(stderr, round ? "round %d/%d\n" : "warming up\n", round, rounds);
            for (size_t i = 0; i < subjects.size(); ++i)
            {
                Subject& subject = subjects[(i + static_cast<size_t>(round)) % subjects.size()];
                xSync();
                sleepFor(0.5);
                const Figures figures = subject.run();
                if (round > 0)
                    subject.series.add(figures);
            }
        }
        stopXvfb();

        const std::vector<std::pair<std::string, std::string>> same = {
            {"frames per second", "frames per second"},       {"CPU ms per frame", "CPU ms per frame"},
            {"wall ms to first frame", "wall ms to first frame"}, {"CPU ms to first frame", "CPU ms to first frame"},
            {"peak resident MiB", "peak resident MiB"}};
        table("The game (its own art) against the plain scene", game, plainScene, "game", "plain scene", same);
        table("The game (its own art) against the bare window", game, baseline, "game", "baseline", same);
        table("The plain scene against the bare window", plainScene, baseline, "plain scene", "baseline", same);
        if (!release.empty())
            table("The Linux release's game (SFML built in) against this build's game", releaseGame, game,
                  "release game", "game", same);
        table("The game with 1024x1024 images against the plain scene with the same art", largeGame, largePlainScene,
              "game, large art", "plain scene, large art", same);
        table("The game with 1024x1024 images against the bare window", largeGame, baseline, "game, large art",
              "baseline", same);
        table("The game with 1024x1024 images against the game with its own art", largeGame, game, "game, large art",
              "game", same);
        table("Failure path (all assets missing) against the bare window's start", failure, baseline,
              "game, no assets", "baseline",
              {{"wall ms to exit", "wall ms to first frame"}, {"CPU ms to exit", "CPU ms to first frame"},
               {"peak resident MiB", "peak resident MiB"}});

        std::vector<double> memoryOver;
        for (size_t i = 0; i < game.values["peak resident MiB"].size(); ++i)
            memoryOver.push_back(game.values["peak resident MiB"][i] - baseline.values["peak resident MiB"][i]);
        std::printf("\nPeak resident memory over the baseline: %s MiB\n", spread(memoryOver).c_str());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "bench: %s\n", error.what());
        stopXvfb();
        return 1;
    }
    return 0;
}
