// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "fixtures.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

// Each channel is narrowed to a byte, so colours must stay within 0 to 255.
void writeSolidPng(const fs::path& file, unsigned width, unsigned height, Rgb colour)
{
    sf::Image image;
    sfmlCompat::createImage(image, width, height,
                            sf::Color(static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                      static_cast<std::uint8_t>(colour.b)));
    // The library picks the format from the name, so save as .png and rename:
    // some fixtures are PNG data under another name.
    const std::string png = file.string() + ".fixture.png";
    if (!image.saveToFile(png))
        throw std::runtime_error("cannot write " + png);
    // Both names share a folder, so the rename stays on one file system and replaces an existing
    // file.
    fs::rename(png, file);
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    // A bare name such as a.txt has no parent path, and so no folder to make.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const fs::path& file)
{
    // A file that cannot be opened reads as an empty string, just like an empty one.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

fs::path stagedFont() { return fs::path(VORTHANE_STAGED_ASSETS) / "chintzy.ttf"; }
fs::path gameExecutable() { return VORTHANE_GAME_EXE; }
fs::path sourceDir() { return VORTHANE_SOURCE_DIR; }

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "vorthane-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the string must be writable and
    // afterwards holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void ScratchDir::writeAssets() const
{
    writeSolidPng(path / "VorthaneBoi.png", adeptWidth, adeptHeight, adeptColour);
    writeSolidPng(path / "robotToFix.png", robotWidth, robotHeight, robotColour);
    // Overwriting lets the fixture set be written again into the same directory.
    fs::copy_file(stagedFont(), path / "chintzy.ttf", fs::copy_options::overwrite_existing);
}

} // namespace support
