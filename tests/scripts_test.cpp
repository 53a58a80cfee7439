// The shell functions the release scripts share: one list of Debian
// releases, named by number or code name; the mirror a system's apt uses;
// the manifests through which a build hands on what it made, whatever the
// folders' names; and the run of one fuzzer in scripts/fuzz, the flat
// spells its ledger keeps, the committed corpora it unpacks, and the
// findings its guard has yet to try.

#include "running_game.hpp"
#include "support/scripts.hpp"

#include <signal.h>

#include <chrono>
#include <set>

using namespace support;
using namespace running_game;

namespace {

struct ReleaseName
{
    const char* given;
    const char* release;    // empty: refused
    const char* codename;
};

void PrintTo(const ReleaseName& name, std::ostream* out) { *out << name.given; }

class DebianRelease : public ::testing::TestWithParam<ReleaseName>
{
};

TEST_P(DebianRelease, IsNamedByNumberOrCodeNameAndAnyOtherNameIsRefused)
{
    const ReleaseName& name = GetParam();
    ScratchDir scratch;
    const Command release = scriptFunction({"debian_release", name.given}, scratch.path);
    const Command codename = scriptFunction({"debian_codename", name.given}, scratch.path);
    if (*name.release == '\0')
    {
        EXPECT_FALSE(release.ok) << release.output;
        EXPECT_FALSE(codename.ok) << codename.output;
        return;
    }
    ASSERT_TRUE(release.ok) << release.output;
    ASSERT_TRUE(codename.ok) << codename.output;
    EXPECT_EQ(release.output, std::string(name.release) + "\n");
    EXPECT_EQ(codename.output, std::string(name.codename) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Names, DebianRelease,
                         ::testing::Values(ReleaseName{"11", "11", "bullseye"}, ReleaseName{"bookworm", "12", "bookworm"},
                                           ReleaseName{"13", "13", "trixie"}, ReleaseName{"testing", "testing", "testing"},
                                           ReleaseName{"10", "", ""}, ReleaseName{"sid", "", ""},
                                           ReleaseName{"1", "", ""}, ReleaseName{"", "", ""}),
                         [](const auto& info) {
                             const std::string given = info.param.given;
                             return given.empty() ? std::string("Empty") : "Given_" + given;
                         });

TEST(DebianReleases, AreListedOldestFirst)
{
    ScratchDir scratch;
    const Command list = scriptFunction({"debian_releases"}, scratch.path);
    ASSERT_TRUE(list.ok) << list.output;
    EXPECT_EQ(list.output, "11 12 13 testing\n");
}

// The mirror a system's apt uses for its own release, which the Debian roots
// and the source downloads are made from: found by the code name of a
// release, or on Debian testing (whose os-release names the release to
// come) by the suite its sources name.
struct AptSystem
{
    const char* name;
    const char* codename;        // os-release's VERSION_CODENAME
    const char* debianVersion;   // /etc/debian_version
    const char* sourcesFile;     // under etc/apt
    const char* sources;
    const char* mirrors;         // what apt_mirrors prints
};

void PrintTo(const AptSystem& system, std::ostream* out) { *out << system.name; }

class AptMirrors : public ::testing::TestWithParam<AptSystem>
{
};

TEST_P(AptMirrors, AreTheOnesOfTheSystemsOwnRelease)
{
    const AptSystem& system = GetParam();
    ScratchDir scratch;
    const fs::path root = scratch.path / "a root";
    writeFile(root / "etc/os-release", std::string("ID=debian\nVERSION_CODENAME=") + system.codename + "\n");
    writeFile(root / "etc/debian_version", std::string(system.debianVersion) + "\n");
    writeFile(root / "etc/apt" / system.sourcesFile, system.sources);
    const Command mirrors = scriptFunction({"apt_mirrors", root.string()}, scratch.path);
    ASSERT_TRUE(mirrors.ok) << mirrors.output;
    EXPECT_EQ(mirrors.output, system.mirrors);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, AptMirrors,
    ::testing::Values(
        AptSystem{"bookworm", "bookworm", "12.11", "sources.list.d/debian.sources",
                  "Types: deb\nURIs: http://m.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\n\n"
                  "Types: deb\nURIs: http://s.example/debian-security\nSuites: bookworm-security\nComponents: main\n",
                  "http://m.example/debian http://s.example/debian-security\n"},
        AptSystem{"testing", "forky", "forky/sid", "sources.list",
                  "deb http://m.example/debian testing main\n\ndeb http://s.example/debian-security testing-security main\n",
                  "http://m.example/debian http://s.example/debian-security\n"},
        AptSystem{"noSecurity", "trixie", "13.2", "sources.list",
                  "deb [arch=amd64] http://m.example/debian trixie main\n", "http://m.example/debian -\n"},
        AptSystem{"otherReleaseOnly", "trixie", "13.2", "sources.list",
                  "# deb http://m.example/debian trixie main\ndeb http://m.example/debian bookworm main\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A build's manifest, in folders whose names have spaces and apostrophes.
TEST(Manifest, HandsOnEveryFileMadeAndFailsWhenOneIsMissingOrNoneWasWritten)
{
    ScratchDir scratch;
    const fs::path out = scratch.path / "Tamsk's build out";
    const fs::path one = out / "Vorthane Run one.tar.gz", two = out / "two's.zip";
    writeFile(one, "one");
    writeFile(two, "two");
    const Command write = scriptFunction({"write_manifest", (out / "manifest").string(), one.string(), two.string()},
                                         scratch.path);
    ASSERT_TRUE(write.ok) << write.output;
    const Command read = scriptFunction({"read_manifest", (out / "manifest").string()}, scratch.path);
    ASSERT_TRUE(read.ok) << read.output;
    EXPECT_EQ(read.output, one.string() + "\n" + two.string() + "\n");

    fs::remove(two);
    const Command missing = scriptFunction({"read_manifest", (out / "manifest").string()}, scratch.path);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.output.find("names " + two.string() + ", which is missing"), std::string::npos) << missing.output;

    const Command none = scriptFunction({"read_manifest", (out / "no manifest").string()}, scratch.path);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.output.find("the build did not finish"), std::string::npos) << none.output;
}

// A fuzzer's run, with a stand-in for libFuzzer's fork mode: it counts as
// run as asked once the fuzzer said its last words, or once it was ended,
// with its jobs, for coverage that stayed flat, even where a job reports
// growth seconds after the line that shows it; a fuzzer that stopped short
// fails it. One that is flat, but has not yet searched for the least time
// it was given, is left to run.
struct FuzzerRun
{
    const char* how;
    const char* atLeastMinutes;
    bool ok;
    bool endedFlat;
};

void PrintTo(const FuzzerRun& run, std::ostream* out) { *out << run.how; }

class RunFuzzer : public ::testing::TestWithParam<FuzzerRun>
{
};

bool isGone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    // A zombie waiting for whichever process took it in has ended too.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    return stat.find(") Z ") != std::string::npos;
}

TEST_P(RunFuzzer, EndsWithTheFuzzerOrEndsItAndItsJobsOnceItsCoverageIsFlat)
{
    const FuzzerRun& expected = GetParam();
    ScratchDir scratch;
    const fs::path output = scratch.path / "fuzz.out", job = scratch.path / "job";
    // Flat after 1 minute, and told to run for 2 s.
    const Command run = scriptFunction({"run_fuzzer", output.string(), "1", expected.atLeastMinutes, "2",
                                        (sourceDir() / "tests/support/fake-fuzzer").string(), expected.how,
                                        job.string()},
                                       scratch.path);
    EXPECT_EQ(run.ok, expected.ok) << run.output;
    EXPECT_EQ(fs::exists(output.string() + ".flat"), expected.endedFlat);
    if (!expected.ok)
    {
        EXPECT_NE(run.output.find("the fuzzer stopped before its time"), std::string::npos) << run.output;
    }
    if (!expected.endedFlat)
        return;
    EXPECT_EQ(readFile(output).find("INFO: exiting"), std::string::npos) << "the fuzzer was left to reach its time";
    const pid_t jobPid = std::stoi(readFile(job));
    EXPECT_TRUE(waitUntil([&] { return isGone(jobPid); }, 5)) << "its job " << jobPid << " runs on";
}

// The ledger's flat spells, from libFuzzer's status lines: how long the
// coverage had not grown at the end (whole minutes), and the longest time
// between two growths, or from the last growth to the end (to a tenth).
struct StatusLines
{
    const char* name;
    std::vector<std::pair<int, int>> secondsAndEdges;
    const char* flatAtTheEnd;
    const char* longest;
};

void PrintTo(const StatusLines& lines, std::ostream* out) { *out << lines.name; }

class FlatSpells : public ::testing::TestWithParam<StatusLines>
{
};

TEST_P(FlatSpells, AreMeasuredBetweenGrowths)
{
    const StatusLines& given = GetParam();
    ScratchDir scratch;
    const fs::path output = scratch.path / "fuzz.out";
    std::string lines = "INFO: a line that is no status\n";
    for (const auto& [seconds, edges] : given.secondsAndEdges)
        lines += "#1: cov: " + std::to_string(edges) + " ft: 1 corp: 1 exec/s 1 oom/timeout/crash: 0/0/0 time: " +
                 std::to_string(seconds) + "s job: 1 dft_time: 0\n";
    writeFile(output, lines);
    const Command atTheEnd = scriptFunction({"fuzz_flat_minutes", output.string()}, scratch.path);
    const Command longest = scriptFunction({"fuzz_longest_flat", output.string()}, scratch.path);
    EXPECT_EQ(atTheEnd.output, given.flatAtTheEnd);
    EXPECT_EQ(longest.output, given.longest);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FlatSpells,
    ::testing::Values(StatusLines{"none", {}, "0", "0.0"},
                      StatusLines{"growing", {{10, 5}, {70, 6}, {130, 7}}, "0", "1.0"},
                      StatusLines{"firstLinesLate", {{600, 5}, {660, 6}}, "0", "1.0"},
                      StatusLines{"longestInside", {{10, 5}, {70, 6}, {400, 6}, {500, 7}, {600, 7}}, "1", "7.2"},
                      StatusLines{"longestAtTheEnd", {{10, 5}, {70, 6}, {1000, 6}}, "15", "15.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The guard tries each finding of its set once with the same sources: the
// next run only those kept since the last began, and all of them again once
// the sources of the game or of the targets differ from the last run's.
TEST(UntriedFindings, AreTheOnesKeptSinceTheGuardsLastRunBeganOrAllOnceItsSourcesChanged)
{
    ScratchDir scratch;
    const std::vector<std::string> cache = {"VORTHANE_FUZZ_CACHE=" + (scratch.path / "cache").string()};
    const fs::path findings = scratch.path / "cache/findings/windows";
    int calls = 0;
    const auto untriedNow = [&] {
        const fs::path untried = scratch.path / ("untried" + std::to_string(++calls));
        const Command listed = scriptFunction({"untried_findings", "windows", untried.string()}, scratch.path, cache);
        EXPECT_TRUE(listed.ok) << listed.output;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(untried))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto aged = [](const fs::path& file, std::chrono::seconds by) {
        fs::last_write_time(file, fs::last_write_time(file) + by);
    };
    writeFile(findings / "image/crash-one", "1");
    writeFile(findings / "font/oom-two", "2");
    aged(findings / "image/crash-one", -std::chrono::hours(2));
    aged(findings / "font/oom-two", -std::chrono::hours(2));
    EXPECT_EQ(untriedNow(), (std::set<std::string>{"crash-one", "oom-two"})) << "the guard has never run";

    // A run of the guard that began 10 minutes ago, and a finding of a
    // target beside it from 5 minutes ago, after the guard had loaded its own.
    ASSERT_TRUE(scriptFunction({"guard_trying", "windows"}, scratch.path, cache).ok);
    aged(scratch.path / "cache/guard-tried/windows.starting", -std::chrono::minutes(10));
    writeFile(findings / "image/crash-three", "3");
    aged(findings / "image/crash-three", -std::chrono::minutes(5));
    EXPECT_EQ(untriedNow(), (std::set<std::string>{"crash-one", "oom-two", "crash-three"}))
        << "the run that began did not end as asked";
    ASSERT_TRUE(scriptFunction({"guard_tried", "windows"}, scratch.path, cache).ok);
    EXPECT_EQ(untriedNow(), (std::set<std::string>{"crash-three"}));

    writeFile(scratch.path / "cache/guard-tried/windows", "the sources of an older game\n");
    EXPECT_EQ(untriedNow(), (std::set<std::string>{"crash-one", "oom-two", "crash-three"}));
}

// libFuzzer names a finding after its SHA-1: one that is a hostile file the
// seeds carried is no new finding.
TEST(CountFindings, LeavesOutTheHostileFilesAmongThem)
{
    ScratchDir scratch;
    const fs::path findings = scratch.path / "findings";
    for (const char* hostile : {"bomb_gif_4616x38444.gif", "bomb_pic_18756x16724.pic"})
    {
        RunOptions options;
        options.args = {(fs::path(VORTHANE_SOURCE_DIR) / "tests/data/hostile" / hostile).string()};
        Process sum(onPath("sha1sum"), scratch.path, options);
        ASSERT_TRUE(exitedWith(sum.waitExit(30), 0)) << sum.err();
        writeFile(findings / ("crash-" + sum.out().substr(0, 40)), "seed");
    }
    writeFile(findings / "crash-0123456789abcdef0123456789abcdef01234567", "new");
    writeFile(findings / "oom-89abcdef0123456789abcdef0123456789abcdef", "new");
    writeFile(findings / "leak-bomb_gif_4616x38444.gif", "new, though named like a seed");

    const Command counted = scriptFunction({"count_findings", findings.string()}, scratch.path);
    ASSERT_TRUE(counted.ok) << counted.output;
    EXPECT_EQ(counted.output, "3\n");
}

// A run unpacks each target's committed corpus into the kept one first; an
// archive cut short stops it with the archive's name, not tar's words alone.
TEST(UnpackKept, UnpacksAWholeArchiveAndNamesOneCutShort)
{
    ScratchDir scratch;
    const fs::path campaign = scratch.path / "campaign";
    fs::create_directories(campaign / "windows");
    fs::copy_file(fs::path(VORTHANE_SOURCE_DIR) / "tests/fuzz/campaign/linux/image.tar.xz", campaign / "windows/image.tar.xz");
    fs::copy_file(fs::path(VORTHANE_SOURCE_DIR) / "tests/data/campaign-cut/linux/image.tar.xz", campaign / "windows/font.tar.xz");
    const std::vector<std::string> env = {"VORTHANE_FUZZ_CACHE=" + (scratch.path / "cache").string(),
                                          "VORTHANE_FUZZ_CAMPAIGN=" + campaign.string()};

    const Command whole = scriptFunction({"unpack_kept", "windows", "image"}, scratch.path, env);
    ASSERT_TRUE(whole.ok) << whole.output;
    EXPECT_FALSE(fs::is_empty(scratch.path / "cache/corpus/windows/image"));

    const Command cut = scriptFunction({"unpack_kept", "windows", "font"}, scratch.path, env);
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.output.find((campaign / "windows/font.tar.xz").string() + " is not a whole archive"), std::string::npos)
        << cut.output;
}

INSTANTIATE_TEST_SUITE_P(Fuzzers, RunFuzzer,
                         ::testing::Values(FuzzerRun{"flat", "0", true, true}, FuzzerRun{"brief", "0", true, true},
                                           FuzzerRun{"young", "3", true, false}, FuzzerRun{"ends", "0", true, false},
                                           FuzzerRun{"dies", "0", false, false}),
                         [](const auto& info) { return std::string(info.param.how); });

} // namespace
