// The start-up log on standard output, byte for byte, and the exit status,
// for every way the three assets can be present, missing or broken.

#include "expected_log.hpp"
#include "hostile_assets.hpp"
#include "running_game.hpp"

#include <SFML/Graphics/Texture.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>

using namespace support;
using namespace running_game;
using namespace expected_log;

namespace {

enum class State
{
    Good,
    Missing,
    Empty,
    Garbage,     // a file of the wrong kind under the right name
    Directory,
    TooWide,     // a valid image one pixel wider than the GPU's largest texture
};

struct LogCase
{
    const char* name;
    State adept, robot, font;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

void makeAsset(const fs::path& file, State state, bool isImage)
{
    switch (state)
    {
    case State::Good:
        if (isImage)
            writeSolidPng(file, 64, 64, adeptColour);
        else
            fs::copy_file(stagedFont(), file);
        break;
    case State::Missing:
        break;
    case State::Empty:
        writeFile(file, "");
        break;
    case State::Garbage:
        if (isImage)
            writeFile(file, "This is a text file, not a picture of anything.\n");
        else
            writeSolidPng(file, 16, 16, robotColour);
        break;
    case State::Directory:
        fs::create_directory(file);
        break;
    case State::TooWide:
        writeSolidPng(file, sf::Texture::getMaximumSize() + 1, 1, robotColour);
        break;
    }
}

std::string expectedLog(const LogCase& c)
{
    return whole(c.adept == State::Good, c.robot == State::Good, c.font == State::Good);
}

void makeAssets(const fs::path& dir, const LogCase& c)
{
    makeAsset(dir / "VorthaneBoi.png", c.adept, true);
    makeAsset(dir / "robotToFix.png", c.robot, true);
    makeAsset(dir / "chintzy.ttf", c.font, false);
}

class StartupLog : public ::testing::TestWithParam<LogCase>
{
};

TEST_P(StartupLog, ReportsEachAssetAndFailsWithoutAWindow)
{
    const LogCase& c = GetParam();
    ScratchDir dir;
    makeAssets(dir.path, c);

    MapWatch watch;
    Process game(gameExecutable(), dir.path);
    const auto status = game.waitExit(30);
    ASSERT_TRUE(status) << "the game did not end; output so far:\n" << game.out();
    EXPECT_TRUE(ExitedWith(status, 1)) << "stderr:\n" << game.err();
    EXPECT_EQ(game.out(), expectedLog(c));
    EXPECT_EQ(watch.mappedWindows(), 0) << "a window was shown although an asset failed";
}

// Runs the game on a pseudo-terminal with standard output and standard
// error both on it, as on a console; everything it wrote, and the status.
std::pair<std::string, std::optional<int>> runOnConsole(const fs::path& workDir)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slaveName = ptsname(master);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);   // bytes as written: no \r added before each \n
    tcsetattr(slave, TCSANOW, &raw);

    // DISPLAY is the private Xvfb's.
    RunOptions options;
    options.outputFd = slave;
    Process game(gameExecutable(), workDir, options);
    close(slave);
    std::string written;
    std::optional<int> status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        // Read until every writer (the game and its trial processes) is gone.
        pollfd ready{master, POLLIN, 0};
        char buffer[4096];
        if (poll(&ready, 1, 100) > 0)
        {
            const ssize_t count = read(master, buffer, sizeof buffer);
            if (count > 0)
            {
                written.append(buffer, static_cast<size_t>(count));
                continue;
            }
            if (status)
                break;   // EIO: nobody holds the terminal any more
        }
        if (!game.running())
            status = game.status;
        if (std::chrono::steady_clock::now() > end)
            break;   // the game is killed as it goes
    }
    close(master);
    return {written, status};
}

// On a console, whatever the library says about an asset comes after the
// previous asset's report line and before its own; an asset that loads says
// nothing, one that fails in the ordinary way is named in what is said.
TEST_P(StartupLog, OnAConsoleEachAssetsDiagnosticsComeBeforeItsLine)
{
    const LogCase& c = GetParam();
    ScratchDir dir;
    makeAssets(dir.path, c);

    const auto [console, status] = runOnConsole(dir.path);
    ASSERT_TRUE(status) << "the game did not end; so far:\n" << console;
    EXPECT_TRUE(ExitedWith(status, 1));

    struct Asset
    {
        const char* file;
        State state;
        const std::string& line;
    };
    const Asset assets[] = {
        {"VorthaneBoi.png", c.adept, c.adept == State::Good ? adeptOk : adeptFailed},
        {"robotToFix.png", c.robot, c.robot == State::Good ? robotOk : robotFailed},
        {"chintzy.ttf", c.font, c.font == State::Good ? fontOk : fontFailed},
    };
    ASSERT_EQ(console.rfind(header, 0), 0u) << console;
    size_t at = header.size();
    for (const Asset& asset : assets)
    {
        SCOPED_TRACE(asset.file);
        const size_t line = console.find(asset.line, at);
        ASSERT_NE(line, std::string::npos) << "its report line is missing or out of order:\n" << console;
        const std::string said = console.substr(at, line - at);
        if (asset.state == State::Good)
            EXPECT_EQ(said, "") << "a good asset gets no diagnostic";
        else
            EXPECT_NE(said, "") << "the library's diagnostic is missing";
        // The texture size refusal names no file; every other failure does.
        if (asset.state != State::Good && asset.state != State::TooWide)
        {
            EXPECT_NE(said.find(asset.file), std::string::npos) << said;
        }
        for (const Asset& other : assets)
        {
            if (&other != &asset)
            {
                EXPECT_EQ(said.find(other.file), std::string::npos) << "another asset's diagnostic: " << said;
            }
        }
        at = line + asset.line.size();
    }
    EXPECT_EQ(console.substr(at), closing) << "nothing after the last report line but the closing lines";
}

INSTANTIATE_TEST_SUITE_P(
    Assets, StartupLog,
    ::testing::Values(
        LogCase{"AdeptMissing", State::Missing, State::Good, State::Good},
        LogCase{"RobotMissing", State::Good, State::Missing, State::Good},
        LogCase{"FontMissing", State::Good, State::Good, State::Missing},
        LogCase{"AllMissing", State::Missing, State::Missing, State::Missing},
        LogCase{"AdeptEmpty", State::Empty, State::Good, State::Good},
        LogCase{"RobotEmpty", State::Good, State::Empty, State::Good},
        LogCase{"FontEmpty", State::Good, State::Good, State::Empty},
        LogCase{"AdeptNotAnImage", State::Garbage, State::Good, State::Good},
        LogCase{"RobotNotAnImage", State::Good, State::Garbage, State::Good},
        LogCase{"FontIsAnImage", State::Good, State::Good, State::Garbage},
        LogCase{"AdeptIsADirectory", State::Directory, State::Good, State::Good},
        LogCase{"RobotIsADirectory", State::Good, State::Directory, State::Good},
        LogCase{"FontIsADirectory", State::Good, State::Good, State::Directory},
        LogCase{"AdeptWiderThanTheGpuAllows", State::TooWide, State::Good, State::Good},
        LogCase{"RobotWiderThanTheGpuAllows", State::Good, State::TooWide, State::Good},
        // Every asset is tried even after one has failed.
        LogCase{"AdeptMissingAndFontEmpty", State::Missing, State::Good, State::Empty},
        LogCase{"AdeptAndRobotBroken", State::Garbage, State::Directory, State::Good}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// Files that crash the library, or stall it for long and claim gigabytes,
// are reported like any asset that fails to load.
class HostileAsset : public ::testing::TestWithParam<hostile_assets::Case>
{
};

TEST_P(HostileAsset, IsReportedAsAFailedLoad)
{
    const hostile_assets::Case& c = GetParam();
    ScratchDir dir;
    dir.writeAssets();
    fs::copy_file(sourceDir() / "tests" / "data" / "hostile" / c.file, dir.path / c.as,
                  fs::copy_options::overwrite_existing);

    MapWatch watch;
    Process game(gameExecutable(), dir.path);
    const auto status = game.waitExit(60);
    ASSERT_TRUE(status) << "the game hangs; output so far:\n" << game.out();
    EXPECT_TRUE(ExitedWith(status, 1)) << "stderr:\n" << game.err();
    EXPECT_EQ(game.out(), expected_log::whole(hostile_assets::adeptLoads(c), hostile_assets::robotLoads(c),
                                              hostile_assets::fontLoads(c)));
    EXPECT_EQ(watch.mappedWindows(), 0);
    EXPECT_NE(game.err().find(c.as), std::string::npos) << "stderr names the refused file:\n" << game.err();
    EXPECT_LT(game.usage.ru_maxrss, 1L << 20) << "peak resident KiB of the game itself";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileAsset, ::testing::ValuesIn(hostile_assets::cases),
                         [](const ::testing::TestParamInfo<hostile_assets::Case>& info) {
                             return hostile_assets::name(info.param);
                         });

TEST(StartupLog, AllPresentLogsThreeSuccessesBeforeTheWindowShows)
{
    ScratchDir dir;
    dir.writeAssets();
    Process game(gameExecutable(), dir.path);
    const Window window = findGameWindow();
    ASSERT_NE(window, 0u) << "no window; stderr:\n" << game.err();
    const std::string complete = header + adeptOk + robotOk + fontOk;
    EXPECT_EQ(game.out(), complete) << "the log must be complete, and flushed, when the window shows";

    const auto status = holdBackspaceUntilExit(game, window);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 0));
    EXPECT_EQ(game.out(), complete) << "nothing more is written after the window opens";
}

// The game with `asset` replaced by `bytes`: it plays, every asset used.
void expectPlaysWith(const char* asset, const std::string& bytes)
{
    ScratchDir dir;
    dir.writeAssets();
    writeFile(dir.path / asset, bytes);
    Process game(gameExecutable(), dir.path);
    const Window window = findGameWindow();
    ASSERT_NE(window, 0u) << "no window; stderr:\n" << game.err();
    EXPECT_EQ(game.out(), header + adeptOk + robotOk + fontOk);
    const auto played = holdBackspaceUntilExit(game, window);
    ASSERT_TRUE(played);
    EXPECT_TRUE(ExitedWith(played, 0));
}

// The game with `asset` (an image) replaced by `bytes`: its trial refuses
// the file, the log reports it failed, and standard error says `why`.
void expectImageRefused(const char* asset, const std::string& bytes, const char* why)
{
    ScratchDir dir;
    dir.writeAssets();
    writeFile(dir.path / asset, bytes);
    Process refused(gameExecutable(), dir.path);
    const auto status = refused.waitExit(30);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 1));
    const bool adept = std::string(asset) != "VorthaneBoi.png";
    EXPECT_EQ(refused.out(), expected_log::whole(adept, !adept, true));
    EXPECT_NE(refused.err().find(why), std::string::npos) << refused.err();
}

// The image trial refuses a colour-mapped TGA whose map is empty, which one
// decoder reads past; the same picture with colours in its map is used.
TEST(StartupLog, AColourMappedTgaIsUsedUnlessItsColourMapIsEmpty)
{
    // 2 x 2 pixels, 8-bit indices into a map of 24-bit colours.
    const auto tga = [](unsigned char colours) {
        std::string bytes{0, 1, 1, 0, 0, static_cast<char>(colours), 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0};
        for (unsigned char c = 0; c < colours; ++c)
            bytes += std::string{static_cast<char>(c * 100), 0x40, static_cast<char>(200 - c * 100)};
        return bytes + std::string{0, 1, 1, 0};
    };
    expectPlaysWith("VorthaneBoi.png", tga(2));
    expectImageRefused("VorthaneBoi.png", tga(0), "colour-mapped TGA");
}

// The image trial refuses a JPEG whose colour planes are sampled at a
// fractional ratio (3 to 2), which one decoder reads past, also where
// padding that the decoder skips comes before its frame header; the same
// picture with whole ratios (here 1 to 1, as the library saves it) is used.
TEST(StartupLog, AJpegIsUsedUnlessItsPlanesAreSampledAtAFractionalRatio)
{
    const std::string jpeg = readFile(sourceDir() / "tests" / "data" / "images" / "two_by_two.jpg");
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    ASSERT_EQ(jpeg[frame + 9], 3) << "three colour planes";
    expectPlaysWith("robotToFix.png", jpeg);

    // Each plane: its id, its factors (horizontal, vertical), its table.
    std::string fractional = jpeg;
    fractional[frame + 11] = 0x32;
    fractional[frame + 14] = 0x21;
    fractional.insert(frame, "\x00\x17", 2);
    expectImageRefused("robotToFix.png", fractional, "sampled at a fractional ratio");
}

TEST(StartupLog, AssetsBesideTheExecutableAreNotFoundFromAnotherDirectory)
{
    ScratchDir install;
    install.writeAssets();
    const fs::path copy = install.path / "vorthane-run";
    fs::copy_file(gameExecutable(), copy);
    ScratchDir elsewhere;

    Process game(copy, elsewhere.path);
    const auto status = game.waitExit(30);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_EQ(game.out(), expectedLog({"", State::Missing, State::Missing, State::Missing}));
}

TEST(StartupLog, WithNoDisplayTheLogWrittenSoFarReachesTheFile)
{
    // The library ends the process when it cannot open a display; the header
    // was written before that and must not be lost in a buffer.
    ScratchDir dir;
    dir.writeAssets();
    RunOptions noDisplay;
    noDisplay.withDisplay = false;
    Process game(gameExecutable(), dir.path, noDisplay);
    const auto status = game.waitExit(30);
    ASSERT_TRUE(status);
    EXPECT_FALSE(exitedWith(status, 0)) << describeStatus(*status);
    EXPECT_EQ(game.out(), header) << "stderr:\n" << game.err();
}

} // namespace
