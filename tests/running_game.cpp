/*
 * Launches the real game in a scratch directory and keeps its window and that window's place on
 * the screen, which the pointer and screenshot helpers then rely on. Each poll overwrites one
 * shared screenshot, so a test can inspect the last one after a wait, and teardown saves it if the
 * test failed. A separate function runs a launcher without the fixture, from window to exit.
 */
#include "running_game.hpp"

#include <iostream>

using namespace support;

namespace running_game {
namespace {

class XvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { startXvfb(); }
    void TearDown() override { stopXvfb(); }
};

// GoogleTest takes ownership of the environment; the constant only makes the registration happen
// during static initialisation, before the tests run.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

} // namespace

// ---- A game that has shown its first frame -----------------------------------

void RunningGame::SetUp()
{
    dir.writeAssets();
    // Start with the pointer away from everything the scene draws.
    movePointer(screenWidth / 2, screenHeight / 2);
    game = std::make_unique<Process>(gameExecutable(), dir.path, options());
    window = findGameWindow();
    ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << game->err();
    ASSERT_TRUE(waitForShot([](const Shot& s) { return s.at(robotLeft, robotTop) == robotColour; }, 20))
        << "the robot never appeared";
    // Only now: the window is mapped first and placed right after.
    where = rootGeometry(window);
}

void RunningGame::TearDown()
{
    // TearDown also runs after a failed SetUp, when there may be no screenshot yet.
    if (::testing::Test::HasFailure() && shot.width > 0)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string file = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        // Parameterised names contain slashes, which would read as folders:
        // "Runs/Scene.Shows/0.png" becomes "Runs_Scene.Shows_0.png".
        for (char& c : file)
            if (c == '/')
                c = '_';
        shot.save(fs::current_path() / file);
        std::cout << "last screenshot: " << (fs::current_path() / file).string() << "\n";
    }
}

void RunningGame::pointTo(int windowX, int windowY) const { movePointer(where.x + windowX, where.y + windowY); }

bool RunningGame::waitForShot(const std::function<bool(const Shot&)>& check, double seconds)
{
    return waitUntil(
        [&] {
            shot = grab(window);
            // The width is tested first, so check never reads pixels from an empty shot.
            return shot.width > 0 && check(shot);
        },
        seconds);
}

void RunningGame::endWithBackspace()
{
    const auto status = holdBackspaceUntilExit(*game, window);
    ASSERT_TRUE(status) << "Backspace did not end the game";
    EXPECT_TRUE(ExitedWith(status, 0));
}

void playAndQuit(const fs::path& launcher, const fs::path& workDir)
{
    Process game(launcher, workDir);
    const Window window = findGameWindow();
    ASSERT_NE(window, 0u) << game.out() << game.err();
    // Checked once without polling, so the text must be out by the time the window is found.
    EXPECT_NE(game.out().find("favor this most sacred font"), std::string::npos) << game.out();
    const auto status = holdBackspaceUntilExit(game, window);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 0));
}

} // namespace running_game
