// guard: the asset guard's promise, searched for a file that breaks it.
// Each input goes through the game's own trials, as an image and as the
// font, forked and limited as in the game; where a trial passes, this
// process then does what the game does with the file. Anything that goes
// wrong in this process is a file the guard lets through: a finding.
//
// The game's use of a file that passed is bounded as its trial was: longer
// than 10 s (the trial's 2.5 s, four times over for the sanitizers) or
// growing this process by over 1 GiB (the trial's 768 MiB, and the
// sanitizer's quarantine of freed memory) is a finding too, and ends this
// process with a report that says so.
//
// A trial that crashes, stalls or runs out of memory is the guard doing its
// job. Where $VORTHANE_FUZZ_CONTAINED names a folder, each such trial adds a
// line to its contained.log ("ASSET\tFORMAT\tVERDICT\tREPORT": the format
// its first bytes name, how the trial ended, the sanitizer's summary), and
// the first input of each kind is kept there.
#include "assetGuard.hpp"
#include "drawn_text.hpp"
#include "game_text.hpp"
#include "pixels.hpp"
#include "sfmlCompat.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Err.hpp>

#include <sanitizer/common_interface_defs.h>

#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string scratch;
std::string imageFile;
std::string fontFile;
std::string absentFile;   // the trials come in threes: the robot's is given no file
std::string saidFile;     // what the guard wrote to standard error about the last trial
const char* contained = nullptr;

// The trial's child is the game's: neither libFuzzer's crash handlers nor
// its death callback may take what happens there for the fuzzer's own.
void childAsInTheGame()
{
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGXFSZ, SIGINT, SIGTERM, SIGUSR1,
                             SIGUSR2})
        std::signal(sig, SIG_DFL);
    __sanitizer_set_death_callback(nullptr);
}

void removeScratch()
{
    for (const std::string& file : {imageFile, fontFile, saidFile})
        (void)std::remove(file.c_str());
    (void)rmdir(scratch.c_str());
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
}

std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The game's verdict on a file, and what the guard wrote about it.
bool passedTrial(const std::string& file, std::string& said)
{
    (void)std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int into = open(saidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)dup2(into, STDERR_FILENO);
    close(into);
    const bool passed = assetGuard::passedTrial(file.c_str());
    (void)std::fflush(stderr);
    (void)dup2(saved, STDERR_FILENO);
    close(saved);
    said = readFile(saidFile);
    return passed;
}

// "crashed with signal 11", "took over 2.5 s", "ended with status 1"; and
// the sanitizer's one-line summary where it wrote one.
std::string lineAfter(const std::string& text, const std::string& mark)
{
    const auto at = text.find(mark);
    if (at == std::string::npos)
        return "";
    const auto end = text.find_first_of(")\n", at);
    return text.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}

constexpr auto useTimeAllowed = std::chrono::seconds(10);
constexpr long long useGrowthAllowed = 1LL << 30;

// This process's resident memory in bytes, now or at its peak (VmRSS,
// VmHWM); writing 5 to clear_refs starts a new peak.
long long resident(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field)) * 1024;
    return 0;
}

// Runs the game's use of a file that passed its trial, and ends the process
// if that use took more time or memory than the trial allowed.
template <typename Use>
void useAsTheGame(const char* asset, Use use)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = resident("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    use();
    const auto took = std::chrono::steady_clock::now() - start;
    const long long grew = resident("VmHWM:") - before;
    if (took > useTimeAllowed || grew > useGrowthAllowed)
    {
        (void)std::fprintf(stderr, "guard finding: the %s passed its trial, then took %.1f s and %lld MiB\n", asset,
                           std::chrono::duration<double>(took).count(), grew >> 20);
        std::abort();
    }
}

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
}

// The format a file's first bytes name, in the order the image decoder
// tries them (a TGA has no signature: it is what is left), or the font's.
std::string formatOf(const std::uint8_t* data, std::size_t size)
{
    const std::string head(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    using namespace std::string_literals;
    const std::pair<std::string, const char*> signatures[] = {
        {"\xff\xd8"s, "JPEG"},      {"\x89PNG"s, "PNG"},           {"BM"s, "BMP"},
        {"GIF8"s, "GIF"},           {"8BPS"s, "PSD"},              {"\x53\x80\xf6\x34"s, "PIC"},
        {"#?RADIANCE"s, "HDR"},     {"#?RGBE"s, "HDR"},            {"P5"s, "PNM"},
        {"P6"s, "PNM"},             {"OTTO"s, "OpenType CFF"},     {"true"s, "TrueType"},
        {"\0\1\0\0"s, "TrueType"},  {"ttcf"s, "font collection"}, {"wOFF"s, "WOFF"},
        {"wOF2"s, "WOFF2"},         {"%!"s, "Type 1"},             {"\x80\x01"s, "Type 1"},
        {"STARTFONT"s, "BDF"},      {"\x01" "fcp"s, "PCF"},        {"MZ"s, "Windows FNT"},
    };
    for (const auto& [signature, format] : signatures)
        if (head.rfind(signature, 0) == 0)
            return format;
    return "other (TGA?)";
}

void recordContained(const char* asset, const std::string& said, const std::uint8_t* data, std::size_t size)
{
    if (!contained)
        return;
    std::string verdict = lineAfter(said, "(reading it ");
    if (verdict.empty())
        verdict = said.find("it took over") != std::string::npos ? "stalled" : "failed";
    std::string report = lineAfter(said, "SUMMARY: ");
    // The report's source path, down to the file name: the same fault in
    // another build is the same kind.
    const auto path = report.find('/');
    const auto name = report.rfind('/');
    if (path != std::string::npos && name != path)
        report.erase(path, name - path + 1);
    for (auto offset = report.find("+0x"); offset != std::string::npos; offset = report.find("+0x", offset))
        report.erase(offset, report.find_first_not_of("0123456789abcdef", offset + 3) - offset);
    const std::string line = std::string(asset) + "\t" + formatOf(data, size) + "\t" + verdict + "\t" + report + "\n";
    const std::string log = std::string(contained) + "/contained.log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0)
    {
        (void)!write(out, line.data(), line.size());   // one write: whole lines from every process
        close(out);
    }
    char example[64];
    (void)std::snprintf(example, sizeof example, "/%s-%016llx", asset,
                        static_cast<unsigned long long>(fnv1a(line)));
    const int first = open((std::string(contained) + example).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (first >= 0)
    {
        (void)!write(first, data, size);
        close(first);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sf::err().rdbuf(nullptr);
    char folder[] = "/tmp/vorthane-fuzz-guard-XXXXXX";
    if (!mkdtemp(folder))
    {
        std::perror("guard: a scratch folder");
        std::exit(1);
    }
    scratch = folder;
    imageFile = scratch + "/VorthaneBoi.png";
    fontFile = scratch + "/chintzy.ttf";
    absentFile = scratch + "/robotToFix.png";
    saidFile = scratch + "/said";
    contained = std::getenv("VORTHANE_FUZZ_CONTAINED");
    pthread_atfork(nullptr, nullptr, childAsInTheGame);
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    writeFile(imageFile, data, size);
    writeFile(fontFile, data, size);
    assetGuard::startTrials(imageFile.c_str(), absentFile.c_str(), fontFile.c_str(), game_text::text,
                            game_text::characterSize, game_text::outlineThickness);

    std::string said;
    if (passedTrial(imageFile, said))
    {
        // The texture's load: the decoding, then every pixel to the GPU.
        useAsTheGame("image", [] {
            sf::Image image;
            if (image.loadFromFile(imageFile))
                pixels::readAll(image);
        });
    }
    else if (said.find("(reading it") != std::string::npos || said.find("it took over") != std::string::npos)
        recordContained("image", said, data, size);

    (void)passedTrial(absentFile, said);

    if (passedTrial(fontFile, said))
    {
        useAsTheGame("font", [] {
            sf::Font font;
            if (sfmlCompat::loadFont(font, fontFile.c_str()))
            {
                const std::string bytes = readFile(fontFile);
                drawn_text::draw(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 game_text::text, game_text::characterSize, game_text::outlineThickness);
            }
        });
    }
    else if (said.find("(reading it") != std::string::npos || said.find("it took over") != std::string::npos)
        recordContained("font", said, data, size);
    return 0;
}
