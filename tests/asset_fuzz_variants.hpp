// The variants of the three assets that asset_fuzz sends through the game.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace asset_fuzz {

using Bytes = std::string;

struct Variant
{
    std::string how;   // what was done to the seed
    Bytes data;
};

// Every variant below follows from this seed.
void seed(std::uint64_t value);
// A small valid image in a format the library writes (png, bmp, tga, jpg).
Bytes encodeWithLibrary(const char* extension);
// A crafted or mutated image, from the valid ones by format.
Variant imageVariant(const std::map<std::string, Bytes>& seeds);
// A crafted or mutated font, from a valid one.
Variant fontVariant(const Bytes& seed);

} // namespace asset_fuzz
