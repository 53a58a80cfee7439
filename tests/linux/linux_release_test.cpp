// The Linux release as a player unpacks it, on a system that has no SFML:
// unpacked into a folder whose path has spaces, started from another
// folder through its launcher, and checked from outside on a private
// 1920 x 1080 Xvfb. Also what the game's binary asks of the system: its
// libraries (ldd, and the NEEDED entries) and its newest glibc symbol.

// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "expected_log.hpp"
#include "hostile_assets.hpp"
#include "support/expect.hpp"
#include "support/support.hpp"

#include <X11/keysym.h>

#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

using namespace support;

namespace {

// Everything the game may ask of the system: the C library with its
// architecture's dynamic loader, and what every X11 or XWayland desktop has.
const std::set<std::string> allowedLibraries = {
    "libc.so.6",      "libm.so.6",      "libpthread.so.0", "libdl.so.2",     "librt.so.1",
    "libX11.so.6",    "libXrandr.so.2", "libXcursor.so.1", "libXi.so.6",     "libXext.so.6",
    "libXrender.so.1", "libGL.so.1",    "libudev.so.1"};

// Each architecture of the release: its name in the tarball's, and its ELF
// machine and dynamic loader.
// A row of scripts/linux-arches, the downloads' architectures.
struct Architecture
{
    // Matched in the tarball's file name between "-linux-" and ".tar.gz".
    std::string name;
    // Compared with e_machine in the game's ELF header.
    int machine = 0;
    // Allowed among the NEEDED entries in addition to allowedLibraries, but only for this
    // architecture.
    std::string loader;
};

// Each row has four tab-separated columns: name, Debian's name, machine number, loader. Blank
// lines and lines starting with # are skipped.
std::vector<Architecture> architectures()
{
    std::vector<Architecture> rows;
    std::istringstream lines(readFile(sourceDir() / "scripts/linux-arches"));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Architecture row;
        std::string debian;
        std::getline(fields, row.name, '\t');
        // Read only to step over the second column; nothing here uses it.
        std::getline(fields, debian, '\t');
        fields >> row.machine;
        // The number's extraction stops at the tab after it. Without this step the next getline
        // would meet that tab at once and leave the loader empty.
        fields.ignore(1);
        std::getline(fields, row.loader, '\t');
        rows.push_back(row);
    }
    return rows;
}
// Debian 11's glibc: Ubuntu 20.04, Fedora, Arch and SteamOS 3 have it or later.
const int newestGlibcMinor = 31;

fs::path tarball()
{
    // A path cannot be built from a null pointer, so an unset variable becomes an empty path,
    // which SetUp then rejects.
    const char* const named = std::getenv("VORTHANE_LINUX_TARBALL");
    return named ? named : "";
}

// The release unpacked once for the whole run, into a path with spaces.
class Release : public ::testing::Environment
{
public:
    // A fatal failure here keeps GoogleTest from running the tests, so they may rely on a running
    // Xvfb and on both paths being set.
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(tarball())) << "VORTHANE_LINUX_TARBALL names no tarball: " << tarball();
        startXvfb(1920, 1080);
        // The process id keeps simultaneous runs apart. The tests put their other folders beside
        // "My Games", under the same parent.
        unpacked = fs::temp_directory_path() / ("vorthane release " + std::to_string(getpid())) / "My Games";
        fs::create_directories(unpacked);
        const Command untar({"/bin/tar", "-xzf", tarball().string(), "-C", unpacked.string()});
        ASSERT_TRUE(untar.ok) << untar.output;
        std::string name = tarball().filename().string();
        // The archive must hold one top folder named like itself:
        // "VorthaneRun-1.0.0-linux-x86_64.tar.gz" has 37 characters, and dropping the last 7
        // leaves "VorthaneRun-1.0.0-linux-x86_64".
        name = name.substr(0, name.size() - std::strlen(".tar.gz"));
        top = unpacked / name;
        ASSERT_TRUE(fs::exists(top / "vorthane-run")) << "no launcher at the top of " << top;
    }
    void TearDown() override
    {
        stopXvfb();
        // Removing the parent also clears the copies and the "somewhere else" folder made beside
        // the release.
        fs::remove_all(unpacked.parent_path());
    }

    // Empty until SetUp has run, so use them inside tests, not in static initialisers or test
    // parameters.
    static fs::path unpacked, top;
};
fs::path Release::unpacked, Release::top;
// Initialising this pointer registers the environment before the tests run. GoogleTest owns the
// object and deletes it.
const auto* const release = ::testing::AddGlobalTestEnvironment(new Release);

fs::path game() { return Release::top / "libexec" / "vorthane-run" / "vorthane-run"; }

// A copy of the release in another folder with spaces, to break.
struct ReleaseCopy
{
    // path is already set by its member initialiser when this body runs. Only its parent is made
    // here, as fs::copy creates the last folder itself. Links are copied as links, to keep the
    // release's layout.
    ReleaseCopy()
    {
        fs::create_directories(path.parent_path());
        fs::copy(Release::top, path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // The location is fixed, so only one ReleaseCopy may exist at a time; this clears the place
    // for the next test.
    ~ReleaseCopy() { fs::remove_all(path.parent_path()); }
    // Two objects sharing one folder would each delete it, so copying is ruled out.
    ReleaseCopy(const ReleaseCopy&) = delete;
    ReleaseCopy& operator=(const ReleaseCopy&) = delete;
    fs::path path = Release::unpacked.parent_path() / "a copy" / "Vorthane Run";
};

// ---- What the binary asks of the system ------------------------------------------

struct ElfNeeds
{
    // Stays EM_NONE when readNeeds does not recognise the file as 64-bit ELF.
    int machine = EM_NONE;
    std::vector<std::string> libraries;   // DT_NEEDED
    std::set<std::string> versions;       // symbol versions asked for (GLIBC_2.2.5, ...)
};

// Reads the dynamic section and the version needs from the section headers.
ElfNeeds readNeeds(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened reads as empty and fails the size check below.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ElfNeeds needs;
    // Returns empty needs instead of throwing; the calling test takes an empty library list as
    // "not a dynamically linked 64-bit ELF file".
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return needs;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    needs.machine = header->e_machine;
    // The whole section table must lie within the file: 30 headers of 64 bytes at offset 10000
    // need at least 11920 bytes.
    if (header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(Elf64_Shdr) > bytes.size())
        return needs;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    // Names in a string table end with a NUL, so building the string from a pointer stops at the
    // right place.
    const auto text = [&](const Elf64_Shdr& strings, size_t offset) {
        return std::string(bytes.c_str() + strings.sh_offset + offset);
    };
    for (int i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr& section = sections[i];
        // For the two section types read below, sh_link is the index of the string table that
        // holds their names.
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNAMIC)
        {
            const auto* entry = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + section.sh_offset);
            // DT_NULL ends the list, possibly before the section does, so both limits are checked.
            for (size_t k = 0; k < section.sh_size / sizeof(Elf64_Dyn) && entry[k].d_tag != DT_NULL; ++k)
                if (entry[k].d_tag == DT_NEEDED)
                    needs.libraries.push_back(text(strings, entry[k].d_un.d_val));
        }
        else if (section.sh_type == SHT_GNU_verneed)
        {
            size_t at = section.sh_offset;
            // sh_info counts the records, one for each library that versions are asked of; vn_cnt
            // counts the versions within a record.
            for (unsigned n = 0; n < section.sh_info; ++n)
            {
                const auto* need = reinterpret_cast<const Elf64_Verneed*>(bytes.data() + at);
                // Offsets count from the record that holds them, not from the section: a record at
                // 1000 with vn_aux 16 has its first version entry at 1016, and vna_next 16 leads
                // on to 1032.
                size_t auxAt = at + need->vn_aux;
                for (unsigned a = 0; a < need->vn_cnt; ++a)
                {
                    const auto* aux = reinterpret_cast<const Elf64_Vernaux*>(bytes.data() + auxAt);
                    // Several libraries can ask for the same version name; the set keeps it once.
                    needs.versions.insert(text(strings, aux->vna_name));
                    auxAt += aux->vna_next;
                }
                at += need->vn_next;
            }
        }
    }
    return needs;
}

// 31 for "GLIBC_2.31"; -1 for other names.
int glibcMinor(const std::string& version)
{
    const std::string prefix = "GLIBC_2.";
    if (version.rfind(prefix, 0) != 0)
        return -1;
    // atoi stops at the first character that is no digit, so "GLIBC_2.2.5" gives 2. Comparing
    // numbers matters: as text, "2.4" would sort after "2.31".
    return std::atoi(version.c_str() + prefix.size());
}

// Reads the file itself, so the result does not depend on the libraries installed on the test
// machine.
TEST(Binary, NeedsOnlyWhatEveryDesktopHasAndGlibc231)
{
    const ElfNeeds needs = readNeeds(game());
    ASSERT_FALSE(needs.libraries.empty()) << game() << " is no dynamically linked 64-bit ELF file";
    const std::string name = tarball().filename().string();
    const std::vector<Architecture> ours = architectures();
    ASSERT_FALSE(ours.empty()) << "no architectures in scripts/linux-arches";
    const Architecture* arch = nullptr;
    // The text on both sides of the name makes the match exact: a row named "x86" would not match
    // "-linux-x86_64.tar.gz".
    for (const Architecture& a : ours)
        if (name.find("-linux-" + a.name + ".tar.gz") != std::string::npos)
            arch = &a;
    ASSERT_NE(arch, nullptr) << name << " names no architecture of ours (scripts/linux-arches)";
    EXPECT_EQ(needs.machine, arch->machine) << "the game in " << name << " is built for another machine";
    std::string listed;
    for (const auto& library : needs.libraries)
    {
        listed += " " + library;
        EXPECT_TRUE(allowedLibraries.count(library) == 1 || library == arch->loader)
            << library << " is not something every desktop has";
    }
    // Names that are no GLIBC_2 version give -1 and so never become the newest.
    int newest = 0;
    std::string newestName;
    for (const auto& version : needs.versions)
        if (glibcMinor(version) > newest)
        {
            newest = glibcMinor(version);
            newestName = version;
        }
    EXPECT_LE(newest, newestGlibcMinor) << newestName << " is newer than Debian 11's glibc";
    std::cout << "NEEDED:" << listed << "\nnewest glibc symbol version: " << newestName << "\n";
}

// Unlike the NEEDED entries, ldd also follows the libraries' own dependencies, as they resolve on
// this machine.
TEST(Binary, LddFindsEveryLibraryAndNoSfml)
{
    const Command ldd({"/usr/bin/ldd", game().string()});
    ASSERT_TRUE(ldd.ok) << ldd.output;
    // ldd can end with success although a library is missing, so its text is searched too.
    EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << ldd.output;
    for (const char* builtIn : {"sfml", "freetype", "libstdc++", "libgcc_s"})
        EXPECT_EQ(ldd.output.find(builtIn), std::string::npos) << builtIn << " should be linked in:\n" << ldd.output;
}

// ---- Playing it ---------------------------------------------------------------------

struct Start
{
    // Becomes the end of the test's name, so letters, digits and underscores only.
    const char* name;
    bool throughSymlink;
};

class Launcher : public ::testing::TestWithParam<Start>
{
};

TEST_P(Launcher, PlaysFromAnotherFolderAndEndsOnBackspace)
{
    fs::path launcher = Release::top / "vorthane-run";
    const fs::path elsewhere = Release::unpacked.parent_path() / "somewhere else";
    // Both cases share this folder; creating it again is no error.
    fs::create_directories(elsewhere);
    if (GetParam().throughSymlink)
    {
        // As a player links it into ~/.local/bin.
        fs::remove(elsewhere / "vorthane-run");
        fs::create_symlink(launcher, elsewhere / "vorthane-run");
        launcher = elsewhere / "vorthane-run";
    }
    // The middle of the 1920 x 1080 screen, set before the start so that each case begins with the
    // pointer in the same place.
    movePointer(960, 540);
    Process game(launcher, elsewhere);
    const Window window = findGameWindow();
    ASSERT_NE(window, 0u) << "no window; stdout:\n" << game.out() << "\nstderr:\n" << game.err();
    // The complete output is compared, so an extra line fails as surely as a missing one. The
    // three flags say that the player image, the robot image and the font loaded.
    EXPECT_EQ(game.out(), expected_log::whole(true, true, true));

    const Geometry where = rootGeometry(window);
    EXPECT_EQ(where.x, 0);
    EXPECT_EQ(where.y, 0);
    EXPECT_EQ(where.width, 1920);
    EXPECT_EQ(where.height, 1080);
    // A lower bound that shows the text was drawn, not an exact count.
    EXPECT_GT(waitForInstructionsOnScreen(0, 0), 500) << "green pixels of the instructions on the screen";

    const auto status = holdBackspaceUntilExit(game, window);
    ASSERT_TRUE(status) << "Backspace did not end the game";
    EXPECT_TRUE(ExitedWith(status, 0)) << game.err();
}

INSTANTIATE_TEST_SUITE_P(Release, Launcher,
                         ::testing::Values(Start{"AtTheTop", false}, Start{"ThroughASymlink", true}),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

TEST(LauncherWithoutDisplay, SaysSoInOneLineAndEndsWith1)
{
    RunOptions options;
    options.withDisplay = false;
    Process game(Release::top / "vorthane-run", "/", options);
    const auto status = game.waitExit(30);
    ASSERT_TRUE(status);
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_EQ(game.out(), "");
    const std::string err = game.err();
    // Exactly one newline: the message is a single, finished line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("needs a graphical desktop"), std::string::npos) << err;
    EXPECT_NE(err.find("vorthane-run"), std::string::npos) << "names the command:\n" << err;
}

// ---- Missing and hostile assets, through the launcher -------------------------------

class MissingAsset : public ::testing::TestWithParam<const char*>
{
};

// The parameter's file is the bad data under tests/data/hostile; its as is the asset name that
// data replaces.
class HostileAsset : public ::testing::TestWithParam<hostile_assets::Case>
{
};

// Runs the release with one asset changed, which must give the failure
// lines for that asset alone, no window, and status 1.
void expectFailedLoad(const ReleaseCopy& copy, const std::string& asset)
{
    // Watching starts before the game does, so a window that appears only briefly is counted too.
    MapWatch watch;
    Process game(copy.path / "vorthane-run", "/");
    const auto status = game.waitExit(60);
    ASSERT_TRUE(status) << "the game hangs; stdout so far:\n" << game.out();
    EXPECT_TRUE(ExitedWith(status, 1)) << game.err();
    // Only the changed asset's flag is false: "chintzy.ttf" gives whole(true, true, false). A name
    // other than these three would expect the log of a good start.
    EXPECT_EQ(game.out(),
              expected_log::whole(asset != "VorthaneBoi.png", asset != "robotToFix.png", asset != "chintzy.ttf"));
    EXPECT_NE(game.err().find(asset), std::string::npos) << "stderr names the file:\n" << game.err();
    EXPECT_EQ(watch.mappedWindows(), 0);
}

TEST_P(MissingAsset, GivesTheFailureLinesAndEndsWith1)
{
    // The asset is removed from a copy, which leaves the unpacked release whole for the other
    // tests.
    const ReleaseCopy copy;
    fs::remove(copy.path / "share" / "vorthane-run" / GetParam());
    expectFailedLoad(copy, GetParam());
}

TEST_P(HostileAsset, GivesTheFailureLinesAndEndsWith1)
{
    const hostile_assets::Case& c = GetParam();
    const ReleaseCopy copy;
    // The copy already holds the good asset, and without overwrite_existing copy_file would fail
    // on it.
    fs::copy_file(sourceDir() / "tests" / "data" / "hostile" / c.file, copy.path / "share" / "vorthane-run" / c.as,
                  fs::copy_options::overwrite_existing);
    expectFailedLoad(copy, c.as);
}

INSTANTIATE_TEST_SUITE_P(Release, MissingAsset, ::testing::Values("chintzy.ttf", "VorthaneBoi.png"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string file = info.param;
                             // Test names may not contain a dot, so "chintzy.ttf" becomes
                             // "chintzy".
                             return file.substr(0, file.find('.'));
                         });
INSTANTIATE_TEST_SUITE_P(Release, HostileAsset, ::testing::ValuesIn(hostile_assets::cases),
                         [](const ::testing::TestParamInfo<hostile_assets::Case>& info) {
                             return hostile_assets::name(info.param);
                         });

} // namespace
