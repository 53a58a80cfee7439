#include "assetTrial.hpp"

#include "sfmlCompat.hpp"
#include "textGlyphs.hpp"

#include <SFML/System/Err.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cstdio>

namespace {

bool glyphIsSane(FT_Face face, FT_Stroker stroker, FT_UInt glyphIndex, bool outlined, unsigned largestGlyph)
{
    // The same load flags as the library's own glyph rendering: an outlined
    // glyph is always drawn from its outline, never from a bitmap the font
    // may also carry for this size.
    const FT_Int32 flags = FT_LOAD_TARGET_NORMAL | FT_LOAD_FORCE_AUTOHINT | (outlined ? FT_LOAD_NO_BITMAP : 0);
    if (FT_Load_Glyph(face, glyphIndex, flags) != 0)
        return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    bool sane = !outlined || glyph->format != FT_GLYPH_FORMAT_OUTLINE || FT_Glyph_Stroke(&glyph, stroker, 1) == 0;
    if (sane)
    {
        // Measure before rasterising: a huge glyph is refused without
        // allocating its bitmap.
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
        const auto largest = static_cast<FT_Pos>(largestGlyph);
        sane = box.xMax - box.xMin <= largest && box.yMax - box.yMin <= largest &&
               FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
    }
    if (sane)
    {
        const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
        sane = bitmap.width <= largestGlyph && bitmap.rows <= largestGlyph;
    }
    FT_Done_Glyph(glyph);
    return sane;
}

bool glyphsAreSane(const char* fileName, const char* text, unsigned characterSize, float outlineThickness)
{
    // No real font draws a letter eight times its size; the broken ones that
    // stall or crash the library's glyph cache draw them hundreds of times it.
    const unsigned largestGlyph = 8 * characterSize;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    bool sane = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, fileName, 0, &face) == 0 &&
                FT_Stroker_New(library, &stroker) == 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
                FT_Set_Pixel_Sizes(face, 0, characterSize) == 0;
    if (sane)
    {
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outlineThickness * 64), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        for (const FT_UInt glyph : textGlyphs::drawn(face, text))
            sane = sane && glyphIsSane(face, stroker, glyph, false, largestGlyph) &&
                   glyphIsSane(face, stroker, glyph, true, largestGlyph);
    }
    // The trial's process ends right after; nothing needs freeing.
    return sane;
}

// A TGA carries no signature; its second byte is 1 where a colour map
// follows, and bytes 5 and 6 count the map's entries. SFML 2.5's image
// decoder reads the pixels of a colour-mapped TGA with an empty map from
// past the end of the map's allocation (later decoders refuse the file). No
// other image format the decoder knows has a 1 in that byte.
bool hasEmptyColourMap(const char* fileName)
{
    unsigned char header[7] = {};
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return false;
    const bool complete = std::fread(header, 1, sizeof header, file) == sizeof header;
    (void)std::fclose(file);
    return complete && header[1] == 1 && header[5] == 0 && header[6] == 0;
}

// A JPEG's frame header gives each colour plane its sampling factors. SFML
// 2.5's decoder upsamples a plane by the whole ratio of the largest factor
// to its own, and where that ratio is fractional (3 to 2, say) it reads each
// row from past the end of the plane's buffer, and loads the picture all
// the same; later decoders refuse the file, and no sound JPEG is made so.
// The segments before the frame header are skipped by their lengths, and
// any padding after a segment as the decoder skips it.
bool hasFractionalSampling(const char* fileName)
{
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return false;
    const auto next = [file] { return std::fgetc(file); };
    bool fractional = false;
    unsigned char start[2] = {};
    if (std::fread(start, 1, sizeof start, file) == sizeof start && start[0] == 0xFF && start[1] == 0xD8)
    {
        for (int segments = 0; segments < 1000; ++segments)
        {
            int marker = next();
            while (segments > 0 && marker != 0xFF && marker != EOF)
                marker = next();
            if (marker != 0xFF)
                break;
            while (marker == 0xFF)
                marker = next();
            if (marker == EOF || marker == 0xD9 || marker == 0xDA)
                break;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue;
            const int high = next(), low = next();
            if (low == EOF || high == EOF)
                break;
            const long length = high * 256L + low;
            const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
            if (!frame)
            {
                if (length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0)
                    break;
                continue;
            }
            unsigned char header[6 + 3 * 4] = {};
            const size_t read = std::fread(header, 1, sizeof header, file);
            const unsigned planes = header[5];
            if (read < 6 || planes == 0 || planes > 4 || read < 6 + 3 * planes)
                break;
            // Each plane: its id, then its factors (horizontal, vertical) in
            // one byte, then its quantisation table.
            const auto factors = [&header](unsigned plane) { return unsigned{header[6 + 3 * plane + 1]}; };
            unsigned largestH = 1, largestV = 1;
            for (unsigned plane = 0; plane < planes; ++plane)
            {
                largestH = std::max(largestH, factors(plane) >> 4U);
                largestV = std::max(largestV, factors(plane) & 15U);
            }
            for (unsigned plane = 0; plane < planes; ++plane)
            {
                const unsigned h = factors(plane) >> 4U, v = factors(plane) & 15U;
                // A zero factor the decoder refuses by itself.
                fractional = fractional || (h != 0 && largestH % h != 0) || (v != 0 && largestV % v != 0);
            }
            break;
        }
    }
    (void)std::fclose(file);
    return fractional;
}

// One line for a refused image, the same whichever check refused it, and
// begun as the library begins its own.
bool refusedImage(const char* fileName, const char* why)
{
    (void)std::fprintf(stderr, "Failed to load image \"%s\": %s\n", fileName, why);
    return false;
}

} // namespace

bool assetTrial::imageLoads(const char* fileName)
{
    if (hasEmptyColourMap(fileName))
        return refusedImage(fileName, "a colour-mapped TGA with no colours in its map");
    if (hasFractionalSampling(fileName))
        return refusedImage(fileName, "a JPEG whose colour planes are sampled at a fractional ratio");
    if (sfmlCompat::imageLoads(fileName))
        return true;
    // Where the decoder gives no reason, the library's message stream fails
    // on the missing text, and its line never comes out: say it here.
    if (sf::err().fail())
        return refusedImage(fileName, "the decoder gave no reason");
    return false;
}

bool assetTrial::fontLoads(const char* fileName, const char* text, unsigned characterSize, float outlineThickness)
{
    if (!sfmlCompat::fontOpens(fileName))
        return false;
    if (glyphsAreSane(fileName, text, characterSize, outlineThickness))
        return true;
    (void)std::fprintf(stderr,
                       "Failed to load font \"%s\": some of its glyphs are damaged or far too large to draw\n",
                       fileName);
    return false;
}
