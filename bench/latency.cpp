// Input to screen: how long the Adept trails the pointer, seen from outside
// as a player sees it, with no hook in the program. The pointer is moved
// with XTest between places far apart, at random moments in the frame, and
// the screen is read at the new place until the Adept shows there. The
// screen is the root window's pixels: under a compositor, what the
// compositor put out. Measured for the game, the game with its compositor
// hint taken away (a preloaded shim), the plain scene and the bare window
// (with a marker of the Adept's size and colour at the pointer), on bare X
// and under the compositing X11 desktops, each started as its desktop test
// starts it.
//
//   latency [--moves N] [--where bare,Xfce,...] [--poll-gap-ms MS] [--samples FILE] [--plot FILE]

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "desktops/compositing.hpp"
#include "desktops/desktops.hpp"
#include "latencyPlot.hpp"
#include "probedRun.hpp"
#include "support/support.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace support;
using latencyPlot::percentile;
using latencyPlot::Series;
using probedRun::nowMs;

namespace {

struct Subject
{
    const char* name;
    fs::path program;
    std::vector<std::string> args;
    std::string alsoPreload;
};

struct Spot
{
    int x, y;
};

// The Adept's top-left corner is the pointer. Moves alternate between the
// left and the right of the window, so that the old and new places never
// overlap, and stay below the instructions, left of the robot, and on the
// screen (the library places its own window where it likes, partly off a
// screen of its size).
struct Spots
{
    Geometry window;
    std::mt19937& random;

    Spot operator()(int move)
    {
        const int top = std::max(250, -window.y + 10);
        const int bottom = std::min(900, desktops::height - window.y - adeptHeight - 10);
        if (top > bottom)
            throw std::runtime_error("too little of the window is on the screen to move the pointer over it");
        std::uniform_int_distribution<int> left(150, 650), right(800, 1250), down(top, bottom);
        return {window.x + (move % 2 ? right(random) : left(random)), window.y + down(random)};
    }
};

// The Adept's colour in the middle of where it stands; one pixel read.
bool adeptAt(const Spot& spot, double& roundTripMs)
{
    const double askedAt = nowMs();
    const Rgb seen = readPixel(DefaultRootWindow(x()), spot.x + adeptWidth / 2, spot.y + adeptHeight / 2);
    roundTripMs = nowMs() - askedAt;
    return alike(seen, adeptColour);
}

struct Options
{
    int moves = 100;
    double pollGapMs = 0.25;
    std::vector<std::string> where = {"bare", "Xfce", "KWin", "Mutter", "Cinnamon", "MATE"};
    fs::path samples = fs::path(VORTHANE_BENCH_OUT) / "latency-samples.tsv";
    fs::path plot = fs::path(VORTHANE_BENCH_OUT) / "latency.png";
};

// One subject where it is shown: `moves` moves, each timed from the XTest
// request to the first read that finds the Adept at its new place.
Series measure(const Subject& subject, const std::string& where, const Options& options, const fs::path& assets,
               std::mt19937& random)
{
    Series series;
    series.where = where;
    series.subject = subject.name;
    probedRun::Run run(subject.program, assets, subject.args, subject.alsoPreload);
    run.waitForFirstFrame();
    const Window window = findWindowNamed("Vorthane Run!");
    Spots spotFor{rootGeometry(window), random};
    const Spot start = spotFor(0);
    movePointer(start.x, start.y);
    double roundTrip = 0;
    if (!waitUntil([&] { return adeptAt(start, roundTrip); }, 20))
        throw std::runtime_error(std::string(subject.name) + " never showed the Adept at the pointer under " + where);
    // What the desktop does with the window once it shows: KWin suspends its
    // compositing, muffin draws the window straight to the screen at once,
    // Mutter once 100 frames in a row have redrawn it whole. The moves
    // start once that is done, or after 5 s.
    const double shownAt = nowMs();
    const auto direct = [&] { return !compositing::managerRunning() || !compositing::redirected(window); };
    if (waitUntil(direct, 5))
        series.directAfterS = (nowMs() - shownAt) / 1e3;
    sleepFor(0.3);
    series.windowX = spotFor.window.x;
    series.windowY = spotFor.window.y;

    std::uniform_real_distribution<double> pause(0.010, 0.030);
    run.mark();
    for (int move = 1; move <= options.moves; ++move)
    {
        const Spot to = spotFor(move);
        sleepFor(pause(random));   // a random moment in the frame
        const double movedAt = nowMs();
        XTestFakeMotionEvent(x(), DefaultScreen(x()), to.x, to.y, CurrentTime);
        XFlush(x());
        bool shown = false;
        double seenAt = movedAt;
        while (!shown && seenAt - movedAt < 1000)
        {
            shown = adeptAt(to, roundTrip);
            seenAt = nowMs();
            series.pollMs.push_back(roundTrip);
            if (!shown)
                sleepFor(options.pollGapMs / 1e3);
        }
        if (shown)
            series.latencyMs.push_back(seenAt - movedAt);
        else
        {
            ++series.missed;
            std::fprintf(stderr, "latency: %s under %s: the Adept did not show at (%d, %d) within a second\n",
                         subject.name, where.c_str(), to.x, to.y);
        }
    }
    run.mark();
    const probedRun::Report report = run.end(window);
    series.framesPerSecond = report.framesPerSecond();
    return series;
}

std::string picture(const Series& s)
{
    if (s.directAfterS < 0)
        return "composited";
    char text[32];
    std::snprintf(text, sizeof text, "direct %.1fs", s.directAfterS);
    return text;
}

void printSeries(const Series& s)
{
    const double frameMs = 1000 / s.framesPerSecond;
    std::printf("  %-9s %-20s %5zu %4d  %6.2f %6.2f %6.2f %6.2f   %5.2f %5.2f  %6.0f  %5.3f %5.3f  %-12s at %d,%d\n",
                s.where.c_str(), s.subject.c_str(), s.latencyMs.size(), s.missed, percentile(s.latencyMs, 50),
                percentile(s.latencyMs, 90), percentile(s.latencyMs, 99), percentile(s.latencyMs, 100),
                percentile(s.latencyMs, 50) / frameMs, percentile(s.latencyMs, 99) / frameMs, s.framesPerSecond,
                percentile(s.pollMs, 50), percentile(s.pollMs, 99), picture(s).c_str(),
                s.windowX, s.windowY);
}

const Series* find(const std::vector<Series>& all, const std::string& where, const std::string& subject)
{
    for (const Series& s : all)
        if (s.where == where && s.subject == subject)
            return &s;
    return nullptr;
}

void printRatios(const std::vector<Series>& all, const std::vector<std::string>& places)
{
    const Series* bare = find(all, "bare", "game");
    std::printf("\nThe game against itself on bare X, and against the plain scene in the same place\n");
    std::printf("  %-9s %-24s %-24s\n", "where", "p50, p99 / bare X", "p50, p99 / plain scene");
    for (const std::string& where : places)
    {
        const Series* game = find(all, where, "game");
        const Series* plain = find(all, where, "plain scene");
        if (!game)
            continue;
        char overBare[64] = "-", overPlain[64] = "-";
        if (bare)
            std::snprintf(overBare, sizeof overBare, "%.2f x, %.2f x",
                          percentile(game->latencyMs, 50) / percentile(bare->latencyMs, 50),
                          percentile(game->latencyMs, 99) / percentile(bare->latencyMs, 99));
        if (plain)
            std::snprintf(overPlain, sizeof overPlain, "%.2f x, %.2f x",
                          percentile(game->latencyMs, 50) / percentile(plain->latencyMs, 50),
                          percentile(game->latencyMs, 99) / percentile(plain->latencyMs, 99));
        std::printf("  %-9s %-24s %-24s\n", where.c_str(), overBare, overPlain);
    }
}

void writeSamples(const fs::path& file, const std::vector<Series>& all)
{
    std::ofstream out(file);
    out << "where\tsubject\tlatency_ms\n";
    for (const Series& s : all)
        for (const double ms : s.latencyMs)
            out << s.where << '\t' << s.subject << '\t' << ms << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--moves" && i + 1 < argc)
            options.moves = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--poll-gap-ms" && i + 1 < argc)
            options.pollGapMs = std::max(0.0, std::atof(argv[++i]));
        else if (arg == "--where" && i + 1 < argc)
        {
            options.where.clear();
            std::istringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');)
                options.where.push_back(name);
        }
        else if (arg == "--samples" && i + 1 < argc)
            options.samples = argv[++i];
        else if (arg == "--plot" && i + 1 < argc)
            options.plot = argv[++i];
        else
            throw std::invalid_argument(
                "usage: latency [--moves N] [--poll-gap-ms MS] [--where bare,Xfce,KWin,Mutter,Cinnamon,MATE] "
                "[--samples FILE] [--plot FILE]");
    }
    for (const std::string& where : options.where)
        if (where != "bare")
            desktops::named(where);   // throws for a name that is not a desktop's
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try
    {
        options = parse(argc, argv);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "latency: %s\n", error.what());
        return 2;
    }

    const std::vector<Subject> subjects = {
        {"game", gameExecutable(), {}, ""},
        {"game without hint", gameExecutable(), {}, VORTHANE_WITHOUT_BYPASS},
        {"plain scene", VORTHANE_PLAIN_SCENE, {}, ""},
        {"bare window", VORTHANE_BASELINE, {"--marker"}, ""},
    };
    std::printf("Vorthane Run! input-to-screen latency: %d moves per subject, Xvfb 1920x1080x24, %ld cores\n",
                options.moves, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  %-9s %-20s %5s %4s  %6s %6s %6s %6s   %-11s  %6s  %-11s  %s\n", "where", "subject", "moves", "lost",
                "p50", "p90", "p99", "max", "frames p50,p99", "fps", "poll ms p50,p99", "picture, window");

    std::vector<Series> all;
    // The same places and pauses in every run, so runs compare.
    std::mt19937 random(20261218);   // NOLINT(cert-msc32-c,cert-msc51-cpp)
    try
    {
        ScratchDir assets;
        assets.writeAssets();
        for (const std::string& where : options.where)
        {
            std::fprintf(stderr, "latency: under %s\n", where.c_str());
            std::unique_ptr<Session> session;
            startXvfb(desktops::width, desktops::height);
            if (where != "bare")
            {
                const desktops::Desktop desktop = desktops::named(where);
                const std::string missing = desktops::missingHere(desktop);
                if (!missing.empty())
                {
                    std::printf("  %-9s left out here: %s\n", where.c_str(), missing.c_str());
                    stopXvfb();
                    continue;
                }
                session = std::make_unique<Session>(desktops::sessionFor(desktop, displayName()));
                const std::string notUp = desktops::waitForWindowManager(desktop, *session);
                if (!notUp.empty())
                    throw std::runtime_error(notUp);
                // KWin takes a few seconds more to start compositing.
                const bool compositing = waitUntil(compositing::managerRunning, 15);
                std::printf("  %-9s %s\n", where.c_str(),
                            compositing ? "compositing manager running" : "no compositing manager after 15 s");
            }
            // Each subject twice, the second time in the reverse order, so
            // that a drift in the desktop falls on all of them alike.
            std::vector<Series> here;
            for (int half = 0; half < 2; ++half)
                for (size_t i = 0; i < subjects.size(); ++i)
                {
                    const Subject& subject = subjects[half ? subjects.size() - 1 - i : i];
                    Options halfOptions = options;
                    halfOptions.moves = (options.moves + 1 - half) / 2;
                    xSync();
                    sleepFor(0.5);
                    Series part = measure(subject, where, halfOptions, assets.path, random);
                    if (half == 0)
                        here.push_back(part);
                    else
                        here[subjects.size() - 1 - i].add(part);
                }
            for (const Series& s : here)
                printSeries(s);
            all.insert(all.end(), here.begin(), here.end());
            stopXvfb();
            session.reset();
        }
        printRatios(all, options.where);
        writeSamples(options.samples, all);
        startXvfb(desktops::width, desktops::height);   // the plot's text is drawn with the library
        latencyPlot::draw(all, options.plot);
        stopXvfb();
        std::printf("\nSamples: %s\nPlot: %s\n", options.samples.c_str(), options.plot.c_str());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "latency: %s\n", error.what());
        stopXvfb();
        return 1;
    }
    return 0;
}
