// The packages cpack makes of the install tree: the .deb and its tarball
// hold the tree, declare its libraries, satisfy lintian, and the .deb
// installs and plays. cpack runs once per ctest run (the Package.Make
// fixture); run alone, the suite makes them itself.

#include "running_game.hpp"

#include <cstdlib>
#include <regex>

using namespace support;

namespace {

// The package files list `dpkg-deb -c` or `tar -tzf` prints, as one string.
std::string listing(const std::vector<std::string>& command)
{
    const Command list(command);
    EXPECT_TRUE(list.ok) << list.output;
    return list.output;
}

fs::path findPackage(const fs::path& dir, const std::string& suffix)
{
    if (!fs::is_directory(dir))
        return {};
    for (const auto& entry : fs::directory_iterator(dir))
    {
        const std::string fileName = entry.path().filename().string();
        if (fileName.size() > suffix.size() && fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0)
            return entry.path();
    }
    return {};
}

class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (findPackage(out, ".deb").empty())
        {
            // What the Package.Make fixture runs.
            const Command make({VORTHANE_CMAKE, std::string("-DCPACK=") + VORTHANE_CPACK,
                                std::string("-DCONFIG=") + VORTHANE_BINARY_DIR + "/CPackConfig.cmake",
                                "-DOUT=" + out.string(), "-P", (sourceDir() / "tests/make_packages.cmake").string()});
            ASSERT_TRUE(make.ok) << make.output;
        }
        deb = findPackage(out, ".deb");
        tgz = findPackage(out, ".tar.gz");
    }

    static inline const fs::path out = VORTHANE_PACKAGES_DIR;
    static inline fs::path deb, tgz;
};

TEST_F(Package, DebHoldsTheTreeUnderUsrAndDeclaresItsLibraries)
{
    ASSERT_FALSE(deb.empty()) << "cpack made no .deb";
    const std::string files = listing({"dpkg-deb", "-c", deb.string()});
    for (const char* file : {"./usr/bin/vorthane-run", "./usr/libexec/vorthane-run/vorthane-run",
                             "./usr/libexec/vorthane-run/launch", "./usr/share/vorthane-run/VorthaneBoi.png",
                             "./usr/share/vorthane-run/robotToFix.png", "./usr/share/vorthane-run/chintzy.ttf",
                             "./usr/share/applications/vorthane-run.desktop",
                             "./usr/share/icons/hicolor/64x64/apps/vorthane-run.png",
                             "./usr/share/doc/vorthane-run/copyright", "./usr/share/doc/vorthane-run/changelog.gz"})
        EXPECT_NE(files.find(file), std::string::npos) << file << " missing from\n" << files;

    const std::string depends = listing({"dpkg-deb", "-f", deb.string(), "Depends"});
    // Generated from what the game links: SFML's graphics library, in
    // whichever version this distribution ships (2.5 on Debian 12, 2.6 on 13).
    EXPECT_TRUE(std::regex_search(depends, std::regex(R"((^|, )libsfml-graphics[0-9][0-9.]*( |,|$))"))) << depends;
}

TEST_F(Package, LintianFindsNoErrorsInTheDeb)
{
    ASSERT_FALSE(deb.empty());
    RunOptions options;
    options.args = {"--tag-display-limit", "0", deb.string()};
    Process lintian(onPath("lintian"), out, options);
    const auto status = lintian.waitExit(300);
    ASSERT_TRUE(status) << "lintian did not end";
    const std::string report = lintian.out() + lintian.err();
    EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
    EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
    // A lintian that could not run prints no tag at all.
    EXPECT_TRUE(ExitedWith(status, 0)) << report;
}

TEST_F(Package, TarballHoldsTheSameTree)
{
    ASSERT_FALSE(tgz.empty()) << "cpack made no .tar.gz";
    const std::string files = listing({"tar", "-tzf", tgz.string()});
    for (const char* file : {"/bin/vorthane-run", "/libexec/vorthane-run/vorthane-run", "/share/vorthane-run/chintzy.ttf",
                             "/share/applications/vorthane-run.desktop"})
        EXPECT_NE(files.find(file), std::string::npos) << file << " missing from\n" << files;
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
    playAndQuit("/usr/bin/vorthane-run", elsewhere.path);
    const Command remove({"/usr/bin/apt-get", "remove", "-y", "-q", "vorthane-run"});
    EXPECT_TRUE(remove.ok) << remove.output;
    EXPECT_FALSE(fs::exists("/usr/bin/vorthane-run"));
}

} // namespace
