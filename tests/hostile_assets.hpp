// The hostile files of tests/data/hostile and the asset each stands in for:
// every suite that starts the game (here, the Linux downloads, Windows under
// Wine) tries each of them. A new file is one more row.
#pragma once

#include <ostream>
#include <string>

namespace hostile_assets {

struct Case
{
    const char* file;   // in tests/data/hostile
    const char* as;     // the asset it replaces
};

inline const Case cases[] = {
    {"crash_jpeg_assert_extend_receive.png", "VorthaneBoi.png"},
    {"crash_jpeg_assert_extend_receive.png", "robotToFix.png"},
    {"bomb_png_20000x20000_gray1.png", "robotToFix.png"},
    {"bomb_tga_rle_26435x18754.tga", "VorthaneBoi.png"},
    {"slow_bmp_5x33554432.bmp", "robotToFix.png"},
    {"bomb_gif_4616x38444.gif", "VorthaneBoi.png"},
    {"crash_stb_pic_short.pic", "robotToFix.png"},
    {"crash_stb_tga_empty_colour_map.tga", "VorthaneBoi.png"},
    {"crash_stb_tga_empty_colour_map.tga", "robotToFix.png"},
    {"crash_stb_jpeg_huffman_overflow.jpg", "robotToFix.png"},
    {"crash_stb_jpeg_negative_shift.jpg", "VorthaneBoi.png"},
    {"crash_stb_pnm_size_overflow.pnm", "VorthaneBoi.png"},
    {"bomb_pic_18756x16724.pic", "robotToFix.png"},
    {"crash_stb_jpeg_fractional_sampling.jpg", "VorthaneBoi.png"},
    {"crash_stb_jpeg_fractional_sampling.jpg", "robotToFix.png"},
    {"crash_stb_bmp_offset_overflow.bmp", "robotToFix.png"},
    {"crash_stb_jpeg_extend_receive_shift.jpg", "VorthaneBoi.png"},
    {"crash_stb_jpeg_grow_buffer_shift.jpg", "robotToFix.png"},
    {"crash_stb_jpeg_extend_receive_index.jpg", "VorthaneBoi.png"},
    {"crash_stb_jpeg_extend_receive_index.jpg", "robotToFix.png"},
    {"crash_font_raster_overflow.ttf", "chintzy.ttf"},
    {"crash_font_int_overflow.ttf", "chintzy.ttf"},
    {"slow_font_head_upem16.ttf", "chintzy.ttf"},
    {"crash_font_glyph_bad_alloc.ttf", "chintzy.ttf"},
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.file << " as " << c.as; }

// "crash_jpeg_assert_extend_receive_as_VorthaneBoi": a test's name.
inline std::string name(const Case& c)
{
    const std::string file = c.file;
    const std::string as = c.as;
    return file.substr(0, file.find('.')) + "_as_" + as.substr(0, as.find('.'));
}

// Which of the three assets loaded, in the log's order, with this case's
// asset failed.
inline bool adeptLoads(const Case& c) { return std::string(c.as) != "VorthaneBoi.png"; }
inline bool robotLoads(const Case& c) { return std::string(c.as) != "robotToFix.png"; }
inline bool fontLoads(const Case& c) { return std::string(c.as) != "chintzy.ttf"; }

} // namespace hostile_assets
