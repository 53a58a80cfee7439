// The library's glyph code (SFML 2's Font::loadGlyph, findGlyphRect and
// getKerning, and Text's walk over the string), line for line where it can
// hurt: the same FreeType calls with the same flags and unchecked results,
// the same unsigned arithmetic, a pixel buffer and a page that grow the same
// way. Only the textures are plain memory here.
#include "drawn_text.hpp"

#include <SFML/Config.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <map>
#include <utility>
#include <vector>

namespace {

// SFML 2.6 leaves two pixels around each glyph in its page, 2.5 one.
#if SFML_VERSION_MAJOR == 2 && SFML_VERSION_MINOR < 6
constexpr unsigned padding = 1;
#else
constexpr unsigned padding = 2;
#endif
// What a desktop's GL (Mesa's llvmpipe among them) allows for a texture.
constexpr unsigned largestTexture = 16384;

struct Row
{
    unsigned width = 0;
    unsigned top = 0;
    unsigned height = 0;
};

// A glyph page: its texture's size and contents, and its rows of glyphs.
struct Page
{
    unsigned width = 128;
    unsigned height = 128;
    std::vector<sf::Uint8> pixels = std::vector<sf::Uint8>(std::size_t{128} * 128 * 4, 0);
    std::vector<Row> rows;
    unsigned nextRow = 3;
};

struct Deltas
{
    FT_Pos lsb = 0;
    FT_Pos rsb = 0;
};

struct Font
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    Page page;
    std::vector<sf::Uint8> pixelBuffer;
    std::map<std::pair<FT_ULong, bool>, Deltas> glyphs;   // each glyph is made once, plain and outlined
};

bool setCurrentSize(const Font& font, unsigned characterSize)
{
    if (font.face->size->metrics.x_ppem == characterSize)
        return true;
    return FT_Set_Pixel_Sizes(font.face, 0, characterSize) == FT_Err_Ok;
}

// Where the glyph goes in the page, growing the page (a copy of its pixels
// into a texture twice as wide and high) while it does not fit.
void placeGlyph(Page& page, unsigned width, unsigned height)
{
    Row* row = nullptr;
    float bestRatio = 0;
    for (auto it = page.rows.begin(); it != page.rows.end() && !row; ++it)
    {
        const float ratio = static_cast<float>(height) / static_cast<float>(it->height);
        if (ratio < 0.7f || ratio > 1.f || width > page.width - it->width || ratio < bestRatio)
            continue;
        row = &*it;
        bestRatio = ratio;
    }
    if (!row)
    {
        const unsigned rowHeight = height + height / 10;
        while (page.nextRow + rowHeight >= page.height || width >= page.width)
        {
            if (page.width * 2 > largestTexture || page.height * 2 > largestTexture)
                return;   // "the maximum texture size has been reached"
            std::vector<sf::Uint8> grown(static_cast<std::size_t>(page.width) * 2 * page.height * 2 * 4, 0);
            for (unsigned y = 0; y < page.height; ++y)
                for (unsigned x = 0; x < page.width * 4; ++x)
                    grown[(static_cast<std::size_t>(y) * page.width * 2 * 4) + x] =
                        page.pixels[(static_cast<std::size_t>(y) * page.width * 4) + x];
            page.pixels.swap(grown);
            page.width *= 2;
            page.height *= 2;
        }
        page.rows.push_back(Row{0, page.nextRow, rowHeight});
        page.nextRow += rowHeight;
        row = &page.rows.back();
    }
    row->width += width;
}

Deltas makeGlyph(Font& font, FT_ULong codePoint, unsigned characterSize, float outlineThickness)
{
    FT_Face face = font.face;
    if (!setCurrentSize(font, characterSize))
        return {};
    FT_Int32 flags = FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT;
    if (outlineThickness != 0)
        flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Char(face, codePoint, flags) != 0)
        return {};
    FT_Glyph glyphDesc = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyphDesc) != 0)
        return {};
    if (glyphDesc->format == FT_GLYPH_FORMAT_OUTLINE && outlineThickness != 0)
    {
        FT_Stroker_Set(font.stroker, static_cast<FT_Fixed>(outlineThickness * static_cast<float>(1 << 6)),
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        FT_Glyph_Stroke(&glyphDesc, font.stroker, 1);
    }
    // The library does not look at the result: a glyph that fails to
    // rasterise is read as a bitmap all the same.
    FT_Glyph_To_Bitmap(&glyphDesc, FT_RENDER_MODE_NORMAL, nullptr, 1);
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyphDesc)->bitmap;
    const Deltas deltas{face->glyph->lsb_delta, face->glyph->rsb_delta};

    unsigned width = bitmap.width;
    unsigned height = bitmap.rows;
    if (width > 0 && height > 0)
    {
        width += 2 * padding;
        height += 2 * padding;
        placeGlyph(font.page, width, height);

        // Transparent white, then the glyph's coverage into the alpha
        // channel, in the library's unsigned arithmetic.
        const unsigned bufferSize = width * height * 4;   // may wrap, as the library's does
        font.pixelBuffer.resize(bufferSize);
        for (unsigned i = 0; i < width * height; ++i)
        {
            font.pixelBuffer[i * 4 + 0] = 255;
            font.pixelBuffer[i * 4 + 1] = 255;
            font.pixelBuffer[i * 4 + 2] = 255;
            font.pixelBuffer[i * 4 + 3] = 0;
        }
        const sf::Uint8* pixels = bitmap.buffer;
        for (unsigned y = padding; y < height - padding; ++y)
        {
            for (unsigned x = padding; x < width - padding; ++x)
            {
                const std::size_t index = x + y * width;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    font.pixelBuffer[index * 4 + 3] =
                        (pixels[(x - padding) / 8] & (1 << (7 - ((x - padding) % 8)))) ? 255 : 0;
                else
                    font.pixelBuffer[index * 4 + 3] = pixels[x - padding];
            }
            pixels += bitmap.pitch;
        }
    }
    FT_Done_Glyph(glyphDesc);
    return deltas;
}

Deltas loadGlyph(Font& font, FT_ULong codePoint, unsigned characterSize, float outlineThickness)
{
    const auto key = std::make_pair(codePoint, outlineThickness != 0);
    const auto made = font.glyphs.find(key);
    if (made != font.glyphs.end())
        return made->second;
    return font.glyphs[key] = makeGlyph(font, codePoint, characterSize, outlineThickness);
}

void kerning(Font& font, FT_ULong first, FT_ULong second, unsigned characterSize)
{
    if (first == 0 || second == 0 || !setCurrentSize(font, characterSize))
        return;
    const FT_UInt index1 = FT_Get_Char_Index(font.face, first);
    const FT_UInt index2 = FT_Get_Char_Index(font.face, second);
#if SFML_VERSION_MAJOR == 2 && SFML_VERSION_MINOR < 6
    const FT_UInt mode = FT_KERNING_DEFAULT;
#else
    // SFML 2.6 adds the autohinter's side-bearing deltas of both glyphs.
    loadGlyph(font, first, characterSize, 0);
    loadGlyph(font, second, characterSize, 0);
    const FT_UInt mode = FT_KERNING_UNFITTED;
#endif
    FT_Vector vector{0, 0};
    if (FT_HAS_KERNING(font.face))
        FT_Get_Kerning(font.face, index1, index2, mode, &vector);
}

} // namespace

bool drawn_text::draw(const unsigned char* data, std::size_t size, const char* text, unsigned characterSize,
                      float outlineThickness)
{
    Font font;
    bool opened = FT_Init_FreeType(&font.library) == 0 &&
                  FT_New_Memory_Face(font.library, data, static_cast<FT_Long>(size), 0, &font.face) == 0 &&
                  FT_Stroker_New(font.library, &font.stroker) == 0 &&
                  FT_Select_Charmap(font.face, FT_ENCODING_UNICODE) == 0;
    if (opened)
    {
        // The line metrics and the glyphs that measure a space and an 'x'.
        if (setCurrentSize(font, characterSize) && FT_IS_SCALABLE(font.face))
            (void)FT_MulFix(font.face->underline_position, font.face->size->metrics.y_scale);
        loadGlyph(font, 'x', characterSize, 0);
        loadGlyph(font, ' ', characterSize, 0);

        FT_ULong previous = 0;
        for (const char* c = text; *c; ++c)
        {
            const auto current = static_cast<FT_ULong>(static_cast<unsigned char>(*c));
            kerning(font, previous, current, characterSize);
            previous = current;
            if (current == ' ' || current == '\n' || current == '\t')
                continue;
            loadGlyph(font, current, characterSize, outlineThickness);
            loadGlyph(font, current, characterSize, 0);
        }
    }
    if (font.stroker)
        FT_Stroker_Done(font.stroker);
    if (font.face)
        FT_Done_Face(font.face);
    if (font.library)
        FT_Done_FreeType(font.library);
    return opened;
}
