// What a test's game runs on: the build's own files, and scratch folders
// with fixture assets of solid colours, which make every placement exact.
#pragma once

#include "pictures.hpp"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace support {

constexpr Rgb adeptColour{255, 0, 0};
constexpr Rgb robotColour{0, 0, 255};
constexpr Rgb black{0, 0, 0};
constexpr int adeptWidth = 50, adeptHeight = 70;
constexpr int robotWidth = 120, robotHeight = 90;
constexpr int robotLeft = 1350, robotTop = 500;

void writeSolidPng(const fs::path& file, unsigned width, unsigned height, Rgb colour);
void writeFile(const fs::path& file, const std::string& bytes);   // making its folder when missing
std::string readFile(const fs::path& file);
fs::path stagedFont();                       // the font the build staged
fs::path gameExecutable();
fs::path sourceDir();

// A scratch directory, removed afterwards.
struct ScratchDir
{
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    void writeAssets() const;                // the standard fixture set
    fs::path path;
};

} // namespace support
