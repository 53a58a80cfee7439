// What the library's text does with a font when it is drawn, done with
// FreeType the library's way (its own code keeps glyphs in textures, so it
// needs a GL context): the font opened from memory, then for every character
// its glyph plain and outlined, rendered and copied into a page's pixels,
// the kerning between neighbours and the line metrics.
#pragma once

#include <cstddef>

namespace drawn_text {

// False where the library would refuse the font; anything worse (a crash, a
// read past a bitmap, a huge allocation) happens here as in the game.
bool draw(const unsigned char* data, std::size_t size, const char* text, unsigned characterSize,
          float outlineThickness);

} // namespace drawn_text
