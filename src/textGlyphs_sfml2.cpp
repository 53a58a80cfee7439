// SFML 2: one glyph for each character, found through the font's charmap.
#include "textGlyphs.hpp"

#include <algorithm>

std::vector<FT_UInt> textGlyphs::drawn(FT_Face face, const char* text)
{
    std::vector<FT_UInt> glyphs;
    for (const char* c = text; *c; ++c)
    {
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
        if (std::find(glyphs.begin(), glyphs.end(), glyph) == glyphs.end())
            glyphs.push_back(glyph);
    }
    return glyphs;
}
