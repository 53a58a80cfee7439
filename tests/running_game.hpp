// The end-to-end tests' fixture: every test process gets its own Xvfb;
// RunningGame starts the real game with the fixture assets and waits for
// its first frame.
#pragma once

// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "support/expect.hpp"
#include "support/support.hpp"

#include <memory>

namespace running_game {

// ---- A game that has shown its first frame -----------------------------------

class RunningGame : public ::testing::Test
{
protected:
    virtual support::RunOptions options() const { return {}; }
    void SetUp() override;
    void TearDown() override;

    // Moves the pointer to a position in window coordinates.
    void pointTo(int windowX, int windowY) const;
    // Waits until the window shows what `check` accepts; the last shot is kept.
    bool waitForShot(const std::function<bool(const support::Shot&)>& check, double seconds = 10);
    // Presses Backspace and expects the game to end with status 0.
    void endWithBackspace();

    support::ScratchDir dir;
    std::unique_ptr<support::Process> game;
    Window window = 0;
    support::Geometry where{};
    support::Shot shot;
};

// Starts the game through `launcher` (an installed tree's) from `workDir`,
// checks that it shows its window, and ends it with Backspace.
void playAndQuit(const std::filesystem::path& launcher, const std::filesystem::path& workDir);

} // namespace running_game
