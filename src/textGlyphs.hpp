// Which glyphs of a font the library draws for a text: the asset guard's
// font trial checks exactly those. SFML 2 draws each character's own glyph;
// SFML 3 shapes the text first (ligatures, contextual forms), so it can draw
// glyphs that no character maps to.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace textGlyphs {

// The glyph indices drawn for `text` (UTF-8, lines split at '\n') in this
// face, each once; 0 stands for a character the font lacks.
std::vector<FT_UInt> drawn(FT_Face face, const char* text);

} // namespace textGlyphs
