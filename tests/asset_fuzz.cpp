// asset_fuzz: crafted and mutated variants of the three assets, each run
// through the real game under a private Xvfb. Every variant must end one of
// two ways within 10 s: that asset's failure lines and exit status 1, or a
// window that opens and closes with status 0 on Backspace. Anything else is
// recorded, and the file that did it is kept.
//
//   asset_fuzz [--count N] [--seed S] [--keep DIR]
//
// N variants of each asset (default 100), from seed S (default 1); kept
// files go to DIR (default ./asset-fuzz-findings).

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "asset_fuzz_variants.hpp"
#include "support/support.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace support;

using namespace asset_fuzz;

namespace {

// ---- Running the game on one variant ------------------------------------------

enum class Outcome { FailedLoad, Played, Bad };

// What one run of the game came to. `why` stays empty unless the outcome is Bad, and `seconds` is
// wall time from just before the process starts.
struct Result
{
    Outcome outcome;
    std::string why;
    double seconds;
    double peakMiB;
};

// The game's output must begin with exactly this text for a failed load to count; finding it
// further on is not enough.
const char* const header = "\n\n\n\n][-----LogOfPotentialErrors-----][\n\n\n\n";

// Starts the game on the files in `dir`, decides how it ended, then applies the time and memory
// limits. `asset` names the one file that was altered, which decides the failure line to look for.
Result run(const fs::path& dir, const std::string& asset)
{
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Process game(gameExecutable(), dir);
    Window window = 0;
    // Ends as soon as the process is gone, so a failed load does not use up the 10 s. `window` is
    // then still 0, which sends the run to the exit status branch below.
    waitUntil([&] {
        if (!game.running())
            return true;
        window = findGameWindow(0);
        return window != 0;
    }, 10);

    // Bad is the starting point and just two branches below replace it, so an ending that nobody
    // foresaw counts as a finding.
    Result result{Outcome::Bad, "", 0, 0};
    if (window)
        sleepFor(0.3);   // dozens of frames: a font that breaks drawing has had its chance
    // An exit before Backspace is Bad even with status 0. The status is read after `running()` has
    // said that the process is gone.
    if (window && !game.running())
        result.why = "window, then " + describeStatus(*game.status) + " before Backspace";
    else if (window)
    {
        // What is left of the 10 s, but at least 0.5 s: at 9.9 s the game still gets 0.5 s to
        // close. If that takes the total past 10 s, the limit further down turns the run Bad.
        const auto status = holdBackspaceUntilExit(game, window, std::max(0.5, 10 - elapsed()));
        if (!status)
            result.why = "window did not close on Backspace";
        else if (!exitedWith(status, 0))
            result.why = "window, then " + describeStatus(*status);
        else
            result.outcome = Outcome::Played;
    }
    else if (const auto status = game.waitExit(std::max(0.1, 10 - elapsed())))
    {
        // The status is judged before the text, so a crash is reported as such and not as missing
        // lines.
        const std::string out = game.out();
        const std::string line = asset == "chintzy.ttf" ? "the font doesn't work" : asset == "robotToFix.png" ? "robot sprite doesn't work" : "Vorthane Adept doesn't work";
        if (!exitedWith(status, 1))
            result.why = describeStatus(*status);
        else if (out.rfind(header, 0) != 0 || out.find(line) == std::string::npos ||
                 out.find("He can rectify your problems.\n\n\n") == std::string::npos)
            result.why = "status 1 without the asset's failure lines";
        else
            result.outcome = Outcome::FailedLoad;
    }
    else
        result.why = "neither a window nor an exit within 10 s";

    // Taken before the wait below, so that ending a game which is still running does not add to
    // its time.
    result.seconds = elapsed();
    if (game.running())
        game.waitExit(0);
    // Linux gives ru_maxrss in KiB, so 2097152 becomes 2048 MiB, which the limit below still
    // allows.
    result.peakMiB = static_cast<double>(game.usage.ru_maxrss) / 1024.0;
    // The limits apply to runs that ended well. One that is already Bad keeps its first reason,
    // and a run that is both slow and large is reported as slow.
    if (result.outcome != Outcome::Bad && result.seconds > 10)
    {
        result.outcome = Outcome::Bad;
        result.why = "took " + std::to_string(result.seconds) + " s";
    }
    if (result.outcome != Outcome::Bad && result.peakMiB > 2048)
    {
        result.outcome = Outcome::Bad;
        result.why = "peak " + std::to_string(result.peakMiB) + " MiB";
    }
    return result;
}

} // namespace

// Exit status 0 means that no variant was Bad, 1 that some were or that an exception stopped the
// run, and 2 that the arguments were wrong.
int main(int argc, char** argv)
{
    long count = 100;
    unsigned long long seed = 1;
    fs::path keep = fs::current_path() / "asset-fuzz-findings";
    for (int i = 1; i + 1 < argc + 1; ++i)
    {
        const std::string arg = argv[i];
        // An option given last, without its value, falls through to the usage message. A count
        // that is not a number reads as 0 and is raised to 1.
        if (arg == "--count" && i + 1 < argc)
            count = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: asset_fuzz [--count N] [--seed S] [--keep DIR]\n");
            return 2;
        }
    }
    // Must come before encodeWithLibrary, which already draws random pixels. One random stream
    // serves all three assets in turn, so repeating a finding in the second or third takes the
    // same count as well as the same seed.
    asset_fuzz::seed(seed);

    try
    {
        startXvfb();
        std::map<std::string, Bytes> imageSeeds;
        // These keys are the names imageVariant looks up with `at`, which throws if one is
        // missing.
        for (const char* format : {"png", "bmp", "tga", "jpg"})
            imageSeeds[format] = encodeWithLibrary(format);
        const Bytes fontSeed = readFile(stagedFont());

        ScratchDir dir;
        dir.writeAssets();
        const Bytes goodAdept = readFile(dir.path / "VorthaneBoi.png");
        const Bytes goodRobot = readFile(dir.path / "robotToFix.png");

        std::printf("asset_fuzz: %ld variants of each asset, seed %llu\n", count, seed);
        long bad = 0;
        for (const std::string asset : {"VorthaneBoi.png", "robotToFix.png", "chintzy.ttf"})
        {
            std::map<Outcome, long> outcomes;
            double worstSeconds = 0, worstPeak = 0;
            std::string worstWhat;
            for (long i = 0; i < count; ++i)
            {
                const Variant variant = asset == "chintzy.ttf" ? fontVariant(fontSeed) : imageVariant(imageSeeds);
                // All three files are restored before one is overwritten, so each run has a single
                // altered asset and its failure line can be told from the others'.
                writeFile(dir.path / "VorthaneBoi.png", goodAdept);
                writeFile(dir.path / "robotToFix.png", goodRobot);
                fs::copy_file(stagedFont(), dir.path / "chintzy.ttf", fs::copy_options::overwrite_existing);
                writeFile(dir.path / asset, variant.data);

                const Result result = run(dir.path, asset);
                ++outcomes[result.outcome];
                // The description printed in the summary belongs to the slowest variant; the worst
                // peak may come from another one.
                if (result.seconds > worstSeconds)
                {
                    worstSeconds = result.seconds;
                    worstWhat = variant.how;
                }
                worstPeak = std::max(worstPeak, result.peakMiB);
                if (result.outcome == Outcome::Bad)
                {
                    ++bad;
                    fs::create_directories(keep);
                    // Seed 1 and variant 17 of the robot give robotToFix.png.seed1.17.
                    const fs::path file = keep / (asset + ".seed" + std::to_string(seed) + "." + std::to_string(i));
                    writeFile(file, variant.data);
                    std::printf("  BAD %s #%ld (%s): %s -> kept as %s\n", asset.c_str(), i, variant.how.c_str(),
                                result.why.c_str(), file.string().c_str());
                }
            }
            std::printf("%-16s variants %5ld   failed load %5ld   played %5ld   bad %3ld   worst %.2f s (%s)   "
                        "worst peak %.1f MiB\n",
                        asset.c_str(), count, outcomes[Outcome::FailedLoad], outcomes[Outcome::Played],
                        outcomes[Outcome::Bad], worstSeconds, worstWhat.c_str(), worstPeak);
            std::fflush(stdout);
        }
        stopXvfb();
        std::printf("%s\n", bad == 0 ? "asset_fuzz: every variant ended as it should" : "asset_fuzz: FAILURES above");
        return bad == 0 ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "asset_fuzz: %s\n", error.what());
        stopXvfb();
        return 1;
    }
}
