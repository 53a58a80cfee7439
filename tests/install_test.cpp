// The install tree and the packages: the game starts from any directory
// through its launcher, wherever the tree is moved.

#include "install_tree.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>

using namespace support;
using namespace running_game;

namespace {

// Runs the install into a fresh scratch prefix and looks only at what lands on disk; nothing is
// started. The paths are relative to the prefix, so they hold wherever the tree is put.
TEST(Install, TreeHoldsTheLauncherGameAssetsAndDesktopFiles)
{
    ScratchDir root;
    const fs::path prefix = installInto(root.path / "usr");
    const char* expected[] = {
        "bin/vorthane-run",
        "libexec/vorthane-run/vorthane-run",
        "libexec/vorthane-run/launch",
        "share/vorthane-run/VorthaneBoi.png",
        "share/vorthane-run/robotToFix.png",
        "share/vorthane-run/chintzy.ttf",
        "share/applications/org.vorthanerun.vorthane_run.desktop",
        "share/metainfo/org.vorthanerun.vorthane_run.metainfo.xml",
        "share/icons/hicolor/48x48/apps/vorthane-run.png",
        "share/icons/hicolor/64x64/apps/vorthane-run.png",
        "share/icons/hicolor/128x128/apps/vorthane-run.png",
        "share/icons/hicolor/256x256/apps/vorthane-run.png",
        "share/man/man6/vorthane-run.6.gz",
        "share/doc/vorthane-run/copyright",
    };
    // EXPECT rather than ASSERT, so one run names every missing file instead of stopping at the
    // first.
    for (const char* file : expected)
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // For a file that is missing, status() reports unknown permissions, which have every bit set
    // and would pass this check. The loop above is what catches absence.
    for (const char* program : {"bin/vorthane-run", "libexec/vorthane-run/vorthane-run", "libexec/vorthane-run/launch"})
        EXPECT_NE(fs::status(prefix / program).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    EXPECT_FALSE(fs::exists(prefix / "bin/launch")) << "only the launcher belongs on PATH";

    const Command validate({"desktop-file-validate", (prefix / "share/applications/org.vorthanerun.vorthane_run.desktop").string()});
    EXPECT_TRUE(validate.ok) << validate.output;
    // Warnings and hints leave the validator's exit status at zero, so they have to be caught by
    // demanding empty output.
    EXPECT_EQ(validate.output, "") << "warnings or hints from desktop-file-validate";
}

TEST(Install, MovedTreeStartsThroughASymlinkFromAnyDirectory)
{
    ScratchDir root;
    // A space and an apostrophe in every path the launcher must quote.
    installInto(root.path / "Vorthane's first home");
    const fs::path moved = root.path / "moved, Tamsk's games";
    // Renaming after the install makes the prefix given to cmake vanish, so an absolute path
    // recorded during the install would break the start below.
    fs::rename(root.path / "Vorthane's first home", moved);
    fs::create_directory(root.path / "links");
    const fs::path link = root.path / "links" / "vorthane";
    // The link's folder holds no libexec or share beside it, so the launcher has to follow the
    // link to its real place before it looks for the game.
    fs::create_symlink(moved / "bin" / "vorthane-run", link);
    ScratchDir elsewhere;

    playAndQuit(moved / "bin" / "vorthane-run", elsewhere.path);
    playAndQuit(link, elsewhere.path);
}

TEST(Install, LauncherRefusesClearlyWithoutADisplay)
{
    ScratchDir root;
    const fs::path prefix = installInto(root.path / "p");
    RunOptions noDisplay;
    noDisplay.withDisplay = false;
    Process launch(prefix / "bin" / "vorthane-run", root.path, noDisplay);
    // An empty status means the launcher had not ended within the limit, so the test stops there.
    const auto status = launch.waitExit(20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_NE(launch.err().find("no X display is reachable"), std::string::npos) << launch.err();
    EXPECT_NE(launch.err().find("'xvfb-run -s \"-screen 0 1920x1080x24\" vorthane-run'"), std::string::npos)
        << "it names the installed command: " << launch.err();
    EXPECT_EQ(launch.out(), "");
}

TEST(Install, FromTheMenuAFailureShowsInADialogAndOtherArgumentsAreRefused)
{
    ScratchDir root;
    const fs::path prefix = installInto(root.path / "p");
    // One missing sprite makes the game itself fail after a proper start, which is the case the
    // dialog exists for.
    fs::remove(prefix / "share/vorthane-run/robotToFix.png");

    // As the desktop entry starts it.
    const std::string desktopEntry = readFile(prefix / "share/applications/org.vorthanerun.vorthane_run.desktop");
    // The newlines on both sides pin the whole Exec line, so the arguments used below stay those
    // the menu really passes.
    EXPECT_NE(desktopEntry.find("\nExec=vorthane-run --desktop\n"), std::string::npos) << desktopEntry;
    RunOptions menu;
    menu.args = {"--desktop"};
    Process launch(prefix / "bin" / "vorthane-run", root.path, menu);
    const Window dialog = findGameWindow();
    ASSERT_NE(dialog, 0u) << "no dialog: " << launch.out() << launch.err();
    // The launcher ends only once the dialog is answered, then hands on the game's own status, 1.
    const auto status = answerDialog(launch, dialog);
    ASSERT_TRUE(status) << "the dialog did not close";
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_NE(launch.out().find("robot sprite doesn't work!"), std::string::npos) << launch.out();

    RunOptions wrong;
    wrong.args = {"--fullscreen"};
    Process refused(prefix / "bin" / "vorthane-run", root.path, wrong);
    const auto refusal = refused.waitExit(20);
    ASSERT_TRUE(refusal);
    // Status 2 keeps a wrong command line apart from a failed game, which gives 1.
    EXPECT_TRUE(ExitedWith(refusal, 2));
    EXPECT_NE(refused.err().find("usage: vorthane-run [--desktop]"), std::string::npos) << refused.err();
}

} // namespace
