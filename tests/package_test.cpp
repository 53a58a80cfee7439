// The Debian packages that debian/ builds (scripts/debian-package): the .deb
// lays the game out as Debian's games are, declares its libraries and the
// font it links to, satisfies lintian, and installs and plays; the source
// package holds the project and nothing built. They are made once per ctest
// run (the Package.Make fixture); run alone, the suite makes them itself.

#include "running_game.hpp"

#include <cstdlib>
#include <regex>
#include <sstream>

using namespace support;
using namespace running_game;

namespace {

// The package files list `dpkg-deb -c` or `tar -tJf` prints, as one string.
std::string listing(const std::vector<std::string>& command)
{
    const Command list(command);
    EXPECT_TRUE(list.ok) << list.output;
    return list.output;
}

class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The script lists what it made in its manifest: the .deb, the .dsc
        // and the .tar.xz; the .changes sits beside them.
        const fs::path manifest = out / "manifest";
        if (!fs::exists(manifest))
        {
            // What the Package.Make fixture runs.
            const Command make({(sourceDir() / "scripts/debian-package").string(), "--out", out.string()});
            ASSERT_TRUE(make.ok) << make.output;
        }
        std::istringstream made(readFile(manifest));
        for (std::string line; std::getline(made, line);)
        {
            const fs::path file = line;
            if (file.extension() == ".deb")
                deb = file;
            else if (file.extension() == ".xz")
                sourceTarball = file;
        }
        changes = fs::path(deb).replace_extension(".changes");
    }

    static inline const fs::path out = VORTHANE_PACKAGES_DIR;
    static inline fs::path deb, changes, sourceTarball;
};

TEST_F(Package, DebLaysTheGameOutAsDebianGamesAreAndDeclaresWhatItUses)
{
    ASSERT_FALSE(deb.empty()) << "the manifest in " << out << " names no .deb";
    const std::string files = listing({"dpkg-deb", "-c", deb.string()});
    for (const char* file :
         {"./usr/games/vorthane-run", "./usr/libexec/vorthane-run/vorthane-run", "./usr/libexec/vorthane-run/launch",
          "./usr/share/games/vorthane-run/VorthaneBoi.png", "./usr/share/games/vorthane-run/robotToFix.png",
          "./usr/share/applications/org.vorthanerun.vorthane_run.desktop",
          "./usr/share/metainfo/org.vorthanerun.vorthane_run.metainfo.xml",
          "./usr/share/icons/hicolor/48x48/apps/vorthane-run.png",
          "./usr/share/icons/hicolor/256x256/apps/vorthane-run.png", "./usr/share/man/man6/vorthane-run.6.gz",
          "./usr/share/doc/vorthane-run/copyright", "./usr/share/doc/vorthane-run/changelog.gz"})
        EXPECT_NE(files.find(std::string(" ") + file + "\n"), std::string::npos) << file << " missing from\n" << files;
    EXPECT_EQ(files.find(" ./usr/bin/"), std::string::npos) << "the command belongs in /usr/games\n" << files;
    // The font is fonts-dejavu-core's, linked, not a copy.
    EXPECT_NE(files.find(" ./usr/share/games/vorthane-run/chintzy.ttf -> ../../fonts/truetype/dejavu/DejaVuSans-Bold.ttf\n"),
              std::string::npos)
        << files;

    const std::string depends = listing({"dpkg-deb", "-f", deb.string(), "Depends"});
    // Generated from what the game links: SFML's graphics library, in
    // whichever version this release ships (2.5 on Debian 12, 2.6 on 13, 3 after).
    EXPECT_TRUE(std::regex_search(depends, std::regex(R"((^|, )libsfml-graphics[0-9][0-9.]*( |,|$))"))) << depends;
    EXPECT_TRUE(std::regex_search(depends, std::regex(R"((^|, )fonts-dejavu-core(,|$))"))) << depends;
}

// The source package and the .deb, as Debian's archive checks them.
TEST_F(Package, LintianFindsNoErrorsOrWarnings)
{
    ASSERT_TRUE(fs::exists(changes)) << changes;
    RunOptions options;
    options.args = {"--pedantic", "--tag-display-limit", "0", "--fail-on", "error,warning", changes.string()};
    Process lintian(onPath("lintian"), out, options);
    const auto status = lintian.waitExit(300);
    ASSERT_TRUE(status) << "lintian did not end";
    const std::string report = lintian.out() + lintian.err();
    EXPECT_FALSE(std::regex_search(report, std::regex("(^|\n)[EW]: "))) << report;
    // A lintian that could not run prints no tag at all.
    EXPECT_TRUE(ExitedWith(status, 0)) << report;
}

TEST_F(Package, SourcePackageHoldsTheProjectAndNothingBuilt)
{
    ASSERT_FALSE(sourceTarball.empty()) << "the manifest in " << out << " names no .tar.xz";
    const std::string files = listing({"tar", "-tJf", sourceTarball.string()});
    for (const char* file : {"vorthane-run/debian/control", "vorthane-run/debian/tests/play", "vorthane-run/src/main.cpp",
                             "vorthane-run/CMakeLists.txt", "vorthane-run/assets/VorthaneBoi.art"})
        EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << " missing from\n" << files;
    for (const char* built : {"vorthane-run/build/", "vorthane-run/.git/", "vorthane-run/obj-", "vorthane-run/release/"})
        EXPECT_EQ(files.find(built), std::string::npos) << built << " is in the source package";
}

// Installs the .deb for real: only where the machine is ours to change (CI).
TEST_F(Package, DebInstallsAndStartsFromAnyDirectory)
{
    if (std::getenv("VORTHANE_TEST_DEB_INSTALL") == nullptr)
        GTEST_SKIP() << "set VORTHANE_TEST_DEB_INSTALL=1 to install the package on this machine";
    ASSERT_FALSE(deb.empty());
    const Command install({"/usr/bin/apt-get", "install", "-y", "-q", "--no-install-recommends", deb.string()});
    ASSERT_TRUE(install.ok) << install.output;
    ScratchDir elsewhere;
    playAndQuit("/usr/games/vorthane-run", elsewhere.path);
    const Command remove({"/usr/bin/apt-get", "purge", "-y", "-q", "vorthane-run"});
    EXPECT_TRUE(remove.ok) << remove.output;
    EXPECT_FALSE(fs::exists("/usr/games/vorthane-run"));
    EXPECT_FALSE(fs::exists("/usr/share/games/vorthane-run"));
}

} // namespace
