// SFML 3: the text is shaped with HarfBuzz before it is drawn. Each line is
// shaped on its own, as laid out; each character's own glyph is checked as
// well, so the set holds whatever the library may pick.
#include "textGlyphs.hpp"

#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstring>

namespace {

void add(std::vector<FT_UInt>& glyphs, FT_UInt glyph)
{
    if (std::find(glyphs.begin(), glyphs.end(), glyph) == glyphs.end())
        glyphs.push_back(glyph);
}

} // namespace

std::vector<FT_UInt> textGlyphs::drawn(FT_Face face, const char* text)
{
    std::vector<FT_UInt> glyphs;
    for (const char* c = text; *c; ++c)
        add(glyphs, FT_Get_Char_Index(face, static_cast<unsigned char>(*c)));

    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* line = hb_buffer_create();
    for (const char* start = text; *start;)
    {
        const char* end = std::strchr(start, '\n');
        const int length = static_cast<int>(end ? end - start : std::strlen(start));
        hb_buffer_clear_contents(line);
        hb_buffer_add_utf8(line, start, length, 0, length);
        hb_buffer_guess_segment_properties(line);
        hb_shape(font, line, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* shaped = hb_buffer_get_glyph_infos(line, &count);
        for (unsigned i = 0; i < count; ++i)
            add(glyphs, shaped[i].codepoint);
        start = end ? end + 1 : start + length;
    }
    hb_buffer_destroy(line);
    hb_font_destroy(font);
    return glyphs;
}
