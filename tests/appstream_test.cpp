// What software centres read of the game: the AppStream metainfo and the
// desktop entry pass the validators, the install tree composes into a
// catalogue entry with the game's name and icon (as a distribution's archive
// makes it), and the metainfo's release agrees with the changelog and the
// project's version.

#include "install_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <regex>

using namespace support;

namespace {

const std::string appId = "org.vorthanerun.vorthane_run";

fs::path metainfo()
{
    return sourceDir() / "packaging" / (appId + ".metainfo.xml");
}

// The validator's errors and warnings, one a line. The project has no public
// home yet, so AppStream 1.x warns that the metainfo names no homepage: the
// one warning allowed, until there is a home to name.
std::vector<std::string> errorsAndWarnings(const std::string& report)
{
    std::vector<std::string> found;
    const std::regex finding(R"((^|\n)\s*([EW]: [^\n]*))");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), finding); it != std::sregex_iterator(); ++it)
    {
        const std::string line = (*it)[2];
        if (line.rfind("W: ", 0) == 0 && line.find("url-homepage-missing") != std::string::npos)
            continue;
        found.push_back(line);
    }
    return found;
}

// The validator ran to its verdict and found nothing but the homepage's
// warning. With that warning AppStream 1.x says "Validation failed:
// warnings: 1" and exits 3 (0.16 has no such warning and exits 0).
void expectValid(const std::vector<std::string>& command)
{
    const Command validate(command);
    EXPECT_TRUE(std::regex_search(validate.output, std::regex("Validation (was successful|failed)")))
        << "the validator gave no verdict:\n" << validate.output;
    EXPECT_TRUE(errorsAndWarnings(validate.output).empty()) << validate.output;
    const bool homepageWarned = validate.output.find("url-homepage-missing") != std::string::npos;
    EXPECT_TRUE(validate.ok || (homepageWarned && exitedWith(validate.status, 3)))
        << (validate.status ? describeStatus(*validate.status) : "no end") << ":\n" << validate.output;
}

TEST(Appstream, MetainfoPassesThePedanticValidator)
{
    expectValid({"appstreamcli", "validate", "--no-net", "--pedantic", metainfo().string()});
}

// The desktop entry alone is validated with the install tree (install tests).
TEST(Appstream, InstallTreeValidatesWithItsDesktopEntry)
{
    ScratchDir root;
    const fs::path tree = installInto(root.path / "tree" / "usr").parent_path();
    expectValid({"appstreamcli", "validate-tree", "--pedantic", tree.string()});
    EXPECT_TRUE(fs::is_regular_file(tree / "usr/share/applications" / (appId + ".desktop")));
    EXPECT_NE(readFile(metainfo()).find("<launchable type=\"desktop-id\">" + appId + ".desktop</launchable>"),
              std::string::npos)
        << "the metainfo launches another desktop entry";
}

TEST(Appstream, ComposeMakesACatalogueEntryWithTheGamesNameAndIcon)
{
    ScratchDir root;
    const fs::path tree = installInto(root.path / "tree" / "usr").parent_path();
    const fs::path result = root.path / "catalogue";
    const Command compose({"appstreamcli", "compose", "--result-root=" + result.string(), "--origin=vorthane-run",
                           tree.string()});
    ASSERT_TRUE(compose.ok) << compose.output;

    fs::path catalogue;
    std::vector<fs::path> icons64;
    for (const auto& entry : fs::recursive_directory_iterator(result))
    {
        if (entry.path().filename() == "vorthane-run.xml.gz")
            catalogue = entry.path();
        if (entry.path().parent_path().filename() == "64x64")
            icons64.push_back(entry.path().filename());
    }
    ASSERT_FALSE(catalogue.empty()) << "compose wrote no catalogue:\n" << compose.output;
    const Command xml({"gzip", "-dc", catalogue.string()});
    ASSERT_TRUE(xml.ok) << xml.output;
    EXPECT_NE(xml.output.find("<id>" + appId + "</id>"), std::string::npos) << xml.output;
    EXPECT_NE(xml.output.find("<name>Vorthane Run!</name>"), std::string::npos) << xml.output;
    // The cached icon, in the catalogue and on disk: a PNG, or a JPEG XL
    // where AppStream 1.2 composes.
    std::smatch icon;
    ASSERT_TRUE(std::regex_search(xml.output, icon,
                                  std::regex("<icon type=\"cached\" width=\"64\" height=\"64\">(" + appId +
                                             R"(\.(png|jxl))</icon>)")))
        << xml.output;
    EXPECT_NE(std::find(icons64.begin(), icons64.end(), fs::path(icon[1].str())), icons64.end())
        << "compose wrote no 64x64 " << icon[1] << ":\n" << compose.output;
    EXPECT_EQ(compose.output.find("icon-not-found"), std::string::npos) << compose.output;
}

// "Fri, 11 Dec 2026 12:00:00 +0000" as "2026-12-11".
std::string isoDate(const std::string& changelogDate)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::smatch parts;
    if (!std::regex_search(changelogDate, parts, std::regex(R"((\d{1,2}) (\w{3}) (\d{4}))")))
        return "unreadable: " + changelogDate;
    for (int month = 0; month < 12; ++month)
        if (parts[2] == months[month])
        {
            char iso[16];
            std::snprintf(iso, sizeof iso, "%s-%02d-%02d", parts[3].str().c_str(), month + 1, std::stoi(parts[1]));
            return iso;
        }
    return "unreadable: " + changelogDate;
}

TEST(Appstream, NewestReleaseIsTheChangelogsAndTheProjectsVersion)
{
    const std::string changelog = readFile(sourceDir() / "debian/changelog");
    std::smatch top, signature, release;
    ASSERT_TRUE(std::regex_search(changelog, top, std::regex(R"(^vorthane-run \(([^)]+)\))"))) << changelog;
    ASSERT_TRUE(std::regex_search(changelog, signature, std::regex(R"(\n -- [^\n]*>  ([^\n]+))"))) << changelog;

    const std::string info = readFile(metainfo());
    ASSERT_TRUE(std::regex_search(info, release, std::regex(R"re(<release version="([^"]+)" date="([^"]+)")re"))) << info;
    EXPECT_EQ(release[1].str(), top[1].str()) << "the metainfo's newest release is not the changelog's";
    EXPECT_EQ(release[2].str(), isoDate(signature[1].str())) << "the release dates differ";

    const std::string project = readFile(sourceDir() / "CMakeLists.txt");
    std::smatch version;
    ASSERT_TRUE(std::regex_search(project, version, std::regex(R"(project\(\w+\s+VERSION ([0-9.]+))")));
    EXPECT_EQ(version[1].str(), top[1].str()) << "the changelog's version is not the project's";
}

} // namespace
