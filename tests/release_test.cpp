// What makes a release checkable, on small trees: the archives that
// scripts/release packs come out the same for the same files, whatever the
// files' times, modes, creation order, the umask and the time zone; and its
// SHA256SUMS lists each file beside it, and nothing else.

#include "running_game.hpp"
#include "support/scripts.hpp"

#include <sys/stat.h>

#include <sstream>

using namespace support;
using namespace running_game;

namespace {

// A small release tree, its files made in the given order, with the given
// umask, and stamped with the given time.
void makeTree(const fs::path& top, const std::vector<std::string>& order, mode_t mask, const std::string& stamp)
{
    const mode_t old = umask(mask);
    for (const std::string& name : order)
        writeFile(top / name, "contents of " + name + "\n");
    fs::create_directory_symlink("bin", top / "link-to-bin");
    fs::permissions(top / "bin/vorthane-run", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    umask(old);
    const Command touch({"find", top.string(), "-exec", "touch", "-h", "-d", stamp, "{}", "+"});
    ASSERT_TRUE(touch.ok) << touch.output;
    // Owned by an ordinary user, as a developer's clone is: the archive must
    // not carry that owner.
    const Command chown({"chown", "-R", "-h", "1000:1000", top.string()});
    ASSERT_TRUE(chown.ok) << chown.output;
}

struct PackCase
{
    const char* archive;
    std::vector<const char*> list;   // lists members with their modes, owners and times (run with TZ=UTC)
    const char* commitTime;    // 1700000000 as that listing shows it
    std::vector<const char*> otherTimes;   // the files' own times as it would show them
    // Ownership, read from the archive's headers: a listing that shows it,
    // and what each member's line must hold, or what no line may.
    std::vector<const char*> owners;
    const char* eachMember;
    const char* noLine;
};

void PrintTo(const PackCase& pack, std::ostream* out) { *out << pack.archive; }

class ReleaseArchive : public ::testing::TestWithParam<PackCase>
{
};

TEST_P(ReleaseArchive, SameFilesGiveTheSameBytesStampedWithTheCommitTime)
{
    const PackCase& pack = GetParam();
    ScratchDir scratch;
    const std::vector<std::string> files = {"bin/vorthane-run", "share/vorthane-run/chintzy.ttf", "README.txt",
                                            "licenses/SFML.txt", "licenses/FreeType.txt"};
    std::vector<std::string> reversed(files.rbegin(), files.rend());
    // The second tree in a folder whose name has a space and an apostrophe.
    const fs::path two = scratch.path / "Tamsk's second try";
    makeTree(scratch.path / "one/Game", files, 022, "2020-01-01 10:00");
    makeTree(two / "Game", reversed, 002, "2024-06-30 23:59");

    const std::string epoch = "1700000000";   // 2023-11-14 22:13:20 UTC
    const Command first = scriptFunction({"pack_release", (scratch.path / "one").string(), "Game",
                                          (scratch.path / "first").string() + pack.archive},
                                         scratch.path, {"SOURCE_DATE_EPOCH=" + epoch, "TZ=UTC"});
    ASSERT_TRUE(first.ok) << first.output;
    const Command second = scriptFunction({"pack_release", two.string(), "Game", (two / "second").string() + pack.archive},
                                          two, {"SOURCE_DATE_EPOCH=" + epoch, "TZ=Pacific/Kiritimati"}, 002);
    ASSERT_TRUE(second.ok) << second.output;

    const std::string bytes = readFile(scratch.path / (std::string("first") + pack.archive));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == readFile(two / (std::string("second") + pack.archive)))
        << "the same tree packed twice gave different " << pack.archive << " files";

    std::vector<std::string> words(pack.list.begin(), pack.list.end());
    words.push_back((scratch.path / (std::string("first") + pack.archive)).string());
    RunOptions utc;
    utc.extraEnv = {"TZ=UTC"};
    const Command list(words, scratch.path, 60, utc);
    ASSERT_TRUE(list.ok) << list.output;
    EXPECT_NE(list.output.find(pack.commitTime), std::string::npos) << list.output;
    for (const char* elsewhen : pack.otherTimes)
        EXPECT_EQ(list.output.find(elsewhen), std::string::npos) << elsewhen << " in\n" << list.output;
    // The executable stays executable; no file or folder is writable by its group or others.
    EXPECT_NE(list.output.find("-rwxr-xr-x"), std::string::npos) << list.output;
    for (const char* writable : {"-rw-rw-", "-rwxrwx", "drwxrwx"})
        EXPECT_EQ(list.output.find(writable), std::string::npos) << writable << " in\n" << list.output;

    // Members belong to root (0:0), or to no one, whoever owned the files.
    std::vector<std::string> ownersWords(pack.owners.begin(), pack.owners.end());
    ownersWords.push_back(words.back());
    const Command owners(ownersWords, scratch.path, 60, utc);
    ASSERT_TRUE(owners.ok) << owners.output;
    std::istringstream lines(owners.output);
    int members = 0;
    for (std::string line; std::getline(lines, line);)
    {
        if (*pack.eachMember && !line.empty())
        {
            ++members;
            EXPECT_NE(line.find(pack.eachMember), std::string::npos) << "a member not owned by 0/0: " << line;
        }
        if (*pack.noLine)
        {
            EXPECT_EQ(line.find(pack.noLine), std::string::npos) << "the zip keeps an owner: " << line;
        }
    }
    if (*pack.eachMember)
    {
        EXPECT_EQ(members, 11) << owners.output;   // Game/, its 4 folders, 5 files and the link
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReleaseArchive,
                         ::testing::Values(PackCase{".tar.gz", {"tar", "--numeric-owner", "-tvzf"}, "2023-11-14 22:13",
                                                    {"2020-01-01", "2024-06-30", "2024-07-01"},
                                                    {"tar", "--numeric-owner", "-tvzf"}, " 0/0 ", ""},
                                           PackCase{".zip", {"zipinfo", "-T"}, "20231114.221320",
                                                    {"20200101", "20240630", "20240701"},
                                                    {"zipinfo", "-v"}, "", "UID"}),
                         [](const auto& info) { return std::string(info.param.archive + 1) == "zip" ? "Zip" : "TarGz"; });

TEST(ReleaseChecksums, ListEachFileBesideItOnceAndPassTheCheck)
{
    ScratchDir release;
    const fs::path dir = release.path / "release";
    writeFile(dir / "VorthaneRun-1.0.0-linux-x86_64.tar.gz", "tarball");
    writeFile(dir / "VorthaneRun-1.0.0-win64.zip", "zip");
    writeFile(dir / "vorthane-run_1.0.0_amd64.deb", "deb");
    writeFile(dir / "SHA256SUMS", "0000000000000000000000000000000000000000000000000000000000000000  gone.zip\n");

    const Command write = scriptFunction({"write_checksums", dir.string()}, release.path);
    ASSERT_TRUE(write.ok) << write.output;
    const std::string sums = readFile(dir / "SHA256SUMS");
    // sha256sum's own format, names in byte order, no stale line, not itself.
    EXPECT_EQ(sums, "db4b4d0d1cb480bf9aeea253771c00febe627f236765fa37d6a5614f079a3aa0  VorthaneRun-1.0.0-linux-x86_64.tar.gz\n"
                    "4a70fe9aa6436e02c2dea340fbd1e352e4ef2d8ce6ca52ad25d4b95471fc8bf2  VorthaneRun-1.0.0-win64.zip\n"
                    "9cfa1468c93fc18652e34a000f0c6614b0fa18f6f4887477ad9b0d36ca6a7eaa  vorthane-run_1.0.0_amd64.deb\n")
        << sums;

    const Command check = scriptFunction({"check_checksums", dir.string()}, release.path);
    EXPECT_TRUE(check.ok) << check.output;
    const Command coreutils({"sha256sum", "--check", "--strict", "SHA256SUMS"}, dir);
    EXPECT_TRUE(coreutils.ok) << coreutils.output;
}

struct Damage
{
    const char* name;
    void (*act)(const fs::path& release);   // done to the release folder after the list is written
    const char* message;   // what the check then says
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class ReleaseChecksumsDamaged : public ::testing::TestWithParam<Damage>
{
};

TEST_P(ReleaseChecksumsDamaged, CheckFailsAndSaysWhy)
{
    const Damage& damage = GetParam();
    ScratchDir release;
    const fs::path dir = release.path / "release";
    writeFile(dir / "VorthaneRun-1.0.0-win64.zip", "zip");
    writeFile(dir / "vorthane-run_1.0.0_amd64.deb", "deb");
    ASSERT_TRUE(scriptFunction({"write_checksums", dir.string()}, release.path).ok);

    damage.act(dir);
    const Command check = scriptFunction({"check_checksums", dir.string()}, release.path);
    EXPECT_FALSE(check.ok) << check.output;
    EXPECT_NE(check.output.find(damage.message), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseChecksumsDamaged,
    ::testing::Values(
        Damage{"FileAddedAfterTheList",
               [](const fs::path& dir) { writeFile(dir / "VorthaneRun-1.0.0-linux-aarch64.tar.gz", "late\n"); },
               "> VorthaneRun-1.0.0-linux-aarch64.tar.gz"},
        Damage{"ListedFileRemoved", [](const fs::path& dir) { fs::remove(dir / "vorthane-run_1.0.0_amd64.deb"); },
               "< vorthane-run_1.0.0_amd64.deb"},
        Damage{"FileChanged",
               [](const fs::path& dir) {
                   writeFile(dir / "VorthaneRun-1.0.0-win64.zip", readFile(dir / "VorthaneRun-1.0.0-win64.zip") + "tampered\n");
               },
               "VorthaneRun-1.0.0-win64.zip: FAILED"},
        Damage{"NoList", [](const fs::path& dir) { fs::remove(dir / "SHA256SUMS"); }, "has no SHA256SUMS"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
