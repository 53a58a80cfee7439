// The variants asset_fuzz sends through the game: small valid files of
// every format the image decoder sniffs, decompression bombs of each, and
// mutations of any file; fonts with corrupt tables and extreme metrics.

// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "asset_fuzz_variants.hpp"
#include "support/fixtures.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

namespace asset_fuzz {

namespace fs = std::filesystem;
using support::readFile;


// The one source of randomness here. An extra draw anywhere, or a changed order, gives different
// variants from then on for the same seed.
std::mt19937_64 rng;

// A number from 0 to n - 1. For n == 0 it gives 0 without a draw, so callers may pass the size of
// an empty file.
size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); }
uint8_t byte() { return static_cast<uint8_t>(rng()); }

// The put helpers write all of a value or, where it would run past the end, nothing; they never
// grow the buffer. The 16-bit ones keep the low 16 bits: 100000 is stored as 34464 and 65536 as 0.
void put16be(Bytes& b, size_t at, unsigned v) { if (at + 2 <= b.size()) { b[at] = char(v >> 8); b[at + 1] = char(v); } }
void put16le(Bytes& b, size_t at, unsigned v) { if (at + 2 <= b.size()) { b[at] = char(v); b[at + 1] = char(v >> 8); } }
void put32be(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4 && at + 4 <= b.size(); ++i) b[at + i] = char(v >> (24 - 8 * i)); }
void put32le(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4 && at + 4 <= b.size(); ++i) b[at + i] = char(v >> (8 * i)); }
// Past the end the get helpers return 0. The cast to uint8_t keeps a byte of 0x80 or more from
// being sign-extended into the higher bits.
uint32_t get32be(const Bytes& b, size_t at) { uint32_t v = 0; for (int i = 0; i < 4 && at + 4 <= b.size(); ++i) v = v << 8 | uint8_t(b[at + i]); return v; }
unsigned get16be(const Bytes& b, size_t at) { return at + 2 <= b.size() ? unsigned(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]) : 0; }

// Picks among sizes that include zero and both sides of the signed and unsigned 16-bit limits.
// Callers that store it in 16 bits get it cut down, so 0x7fffffff becomes 65535 there.
uint32_t hugeDimension()
{
    static const uint32_t sizes[] = {0, 1, 16384, 16385, 20000, 32767, 32768, 65535, 65536, 100000, 1u << 24, 0x7fffffff, 0xffffffff};
    return sizes[below(sizeof sizes / sizeof sizes[0])];
}

// ---- Seeds: small valid files of every format the decoder sniffs ---------------

Bytes encodeWithLibrary(const char* extension)
{
    sf::Image image;
    sfmlCompat::createImage(image, 40, 30, sf::Color::Black);
    // Random colours, with alpha 0 where x + y is a multiple of 5, such as (0, 0) and (4, 1), so
    // formats that keep alpha have both kinds of pixel.
    for (unsigned y = 0; y < 30; ++y)
        for (unsigned x = 0; x < 40; ++x)
            sfmlCompat::setPixel(image, x, y, sf::Color(byte(), byte(), byte(), (x + y) % 5 ? 255 : 0));
    // The library chooses the format from the file's extension, so the image goes through a
    // temporary file, which is removed once read back.
    const fs::path file = fs::temp_directory_path() / (std::string("asset-fuzz-seed.") + extension);
    if (!image.saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
    Bytes data = readFile(file);
    fs::remove(file);
    return data;
}

// Makes a zlib stream, which is what IDAT holds. The buffer starts at the worst-case size;
// compress2 puts the real one in `size`, and the resize cuts off the unused tail.
Bytes deflate(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, so an empty IEND has length 0 and a CRC over its four letters.
void pngChunk(Bytes& png, const char* type, const Bytes& data)
{
    Bytes chunk(4, '\0');
    put32be(chunk, 0, static_cast<uint32_t>(data.size()));
    const Bytes body = std::string(type, 4) + data;
    chunk += body;
    Bytes crc(4, '\0');
    put32be(crc, 0, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    png += chunk + crc;
}

// Decompression bombs and liars: tiny files that declare enormous images.
Bytes pngBomb()
{
    const uint32_t width = 20000 + static_cast<uint32_t>(below(20000)), height = 20000 + static_cast<uint32_t>(below(20000));
    Bytes ihdr(13, '\0');
    put32be(ihdr, 0, width);
    put32be(ihdr, 4, height);
    ihdr[8] = 1;   // 1-bit grey
    Bytes raw;
    // Fewer rows than declared: at most 5999 of at least 20000. Each has a filter byte before its
    // pixels, so a width of 20000 gives 2501 bytes, and 2000 rows about 5 MB of zeros that
    // compress to a few KB.
    const size_t rows = 2000 + below(4000);
    raw.assign(rows * (1 + (width + 7) / 8), '\0');
    Bytes png = "\x89PNG\r\n\x1a\n";
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", deflate(raw));
    pngChunk(png, "IEND", "");
    return png;
}

Bytes tgaBomb()
{
    Bytes tga(18, '\0');
    tga[2] = static_cast<char>(below(2) ? 10 : 2);   // RLE or raw true colour
    // Width, then height, each from 16384 to 65534. At 32 bits a pixel even the smallest declares
    // 1 GiB, while the file is at most 81 bytes long.
    put16le(tga, 12, 16384 + static_cast<unsigned>(below(49151)));
    put16le(tga, 14, 16384 + static_cast<unsigned>(below(49151)));
    tga[16] = 32;
    // The set high bit makes the byte a run packet when the type is RLE.
    return tga + Bytes(below(64), char(0x80 | byte()));
}

Bytes bmpBomb()
{
    Bytes bmp(54 + 64, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32le(bmp, 2, static_cast<uint32_t>(bmp.size()));
    // The pixels are said to start at byte 118, which is the end of the file, so there are none.
    // The 64 bytes before it leave room for a palette.
    put32le(bmp, 10, 54 + 64);
    put32le(bmp, 14, 40);
    put32le(bmp, 18, static_cast<uint32_t>(1 + below(64)));
    // BMP heights are signed, and a negative one means rows from the top down: 0xffffffff reads as
    // -1.
    put32le(bmp, 22, hugeDimension());
    put16le(bmp, 26, 1);
    static const unsigned depths[] = {1, 4, 8, 16, 24, 32};
    put16le(bmp, 28, depths[below(6)]);
    return bmp;
}

Bytes gifBomb()
{
    Bytes gif = "GIF89a";
    Bytes screen(7, '\0');
    put16le(screen, 0, static_cast<unsigned>(hugeDimension()));
    put16le(screen, 2, static_cast<unsigned>(hugeDimension()));
    screen[4] = char(0x80);   // global colour table of 2
    gif += screen + Bytes(6, '\0') + ",";
    Bytes image(9, '\0');
    // The frame is declared as 65535 x 65535 whatever the screen size above says, so the two can
    // disagree.
    put16le(image, 4, 65535);
    put16le(image, 6, 65535);
    // The minimum code size, a run of one repeated byte as the data, then the block terminator and
    // the trailer. The last literal needs its length given because it contains a NUL.
    gif += image + "\x02" + Bytes(1 + below(200), char(byte())) + Bytes("\x00;", 2);
    return gif;
}

Bytes psdBomb()
{
    Bytes psd = "8BPS";
    Bytes header(22, '\0');
    put16be(header, 0, 1);
    put16be(header, 8, 3 + static_cast<unsigned>(below(2)));
    // Height, then width, from 30000 to 129999. With the signature in front, these 22 bytes
    // complete the 26-byte header.
    put32be(header, 10, 30000 + static_cast<uint32_t>(below(100000)));
    put32be(header, 14, 30000 + static_cast<uint32_t>(below(100000)));
    put16be(header, 18, 8);
    put16be(header, 20, 3);
    // The 12 zero bytes are the lengths of three empty sections: colour mode data, image
    // resources, and layers and masks.
    psd += header + Bytes(12, '\0');
    psd += below(2) ? Bytes("\x00\x01", 2) : Bytes("\x00\x00", 2);   // RLE or raw
    return psd + Bytes(below(256), char(byte()));
}

Bytes hdrBomb()
{
    // The sizes are written as decimal text, so none is cut down: 4294967295 reaches the decoder
    // in full.
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(hugeDimension()) + " +X " +
           std::to_string(hugeDimension()) + "\n" + Bytes(below(64), char(byte()));
}

Bytes picBomb()
{
    Bytes pic(88, '\0');
    put32be(pic, 0, 0x5380F634);
    std::memcpy(&pic[88 - 4], "PICT", 4);
    Bytes header(16, '\0');
    put16be(header, 0, static_cast<unsigned>(hugeDimension()));
    put16be(header, 2, static_cast<unsigned>(hugeDimension()));
    pic += header;
    // The literal starts with a NUL, so without its length it would add nothing.
    pic += Bytes("\x00\x08\x02\xf0", 4);   // one packet: 8-bit, mixed RLE, RGBA
    return pic + Bytes(below(64), char(byte()));
}

Bytes pnmBomb()
{
    const char* magic = below(2) ? "P6" : "P5";
    return std::string(magic) + "\n" + std::to_string(hugeDimension()) + " " + std::to_string(hugeDimension()) +
           "\n255\n" + Bytes(below(64), char(byte()));
}

Bytes jpegBomb(const Bytes& validJpeg)
{
    // Rewrite the frame header's height and width.
    Bytes jpeg = validJpeg;
    // Starts after the two-byte start marker and looks for a baseline or progressive frame header.
    // Height lies 5 bytes after the marker's start and width 7, and the loop's bound keeps both
    // inside the file. Without such a header the image comes back unchanged.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2))
        {
            put16be(jpeg, i + 5, 1 + static_cast<unsigned>(below(65535)));
            put16be(jpeg, i + 7, 1 + static_cast<unsigned>(below(65535)));
            break;
        }
    return jpeg;
}

// ---- Mutations of any file ----------------------------------------------------

Bytes mutateBytes(Bytes data)
{
    // The six kinds are equally likely, and each copes with empty data, which stays empty except
    // where a run is inserted.
    switch (below(6))
    {
    case 0: // bit flips
        // From 1 to 16 flips. The same bit can be drawn twice, which undoes it.
        for (size_t n = 1 + below(16); n-- && !data.empty();)
        {
            char& target = data[below(data.size())];
            target = static_cast<char>(static_cast<uint8_t>(target) ^ (1u << below(8)));
        }
        break;
    case 1: // truncation, anywhere
        // The new length may equal the old one, so now and then the file comes through whole.
        data.resize(below(data.size() + 1));
        break;
    case 2: // an inserted run
        data.insert(below(data.size() + 1), Bytes(1 + below(64), char(byte())));
        break;
    case 3: // a deleted run
        if (!data.empty())
        {
            const size_t at = below(data.size());
            // `erase` stops at the end of the data when fewer bytes are left than were asked for.
            data.erase(at, 1 + below(64));
        }
        break;
    case 4: // wrong magic
        for (size_t i = 0; i < std::min<size_t>(data.size(), 1 + below(8)); ++i)
            data[i] = char(byte());
        break;
    default: // random bytes over a stretch
        for (size_t i = 0, at = below(data.size()); i < 1 + below(32) && at + i < data.size(); ++i)
            data[at + i] = char(byte());
        break;
    }
    return data;
}

// ---- Images ------------------------------------------------------------------

Variant imageVariant(const std::map<std::string, Bytes>& seeds)
{
    const char* formats[] = {"png", "bmp", "tga", "jpg"};
    // Drawn before the case is chosen, so it uses up a number even where the format is not needed.
    const std::string seed = formats[below(4)];
    switch (below(5))
    {
    case 0: case 1:
        return {"mutated " + seed, mutateBytes(seeds.at(seed))};
    case 2:
    {
        Bytes png = seeds.at("png");   // declared size in IHDR, CRC left stale as often as not
        // Width is at byte 16, after the 8-byte signature and the chunk's length and type; height
        // follows at 20. Nothing here recomputes the CRC.
        put32be(png, 16, hugeDimension());
        put32be(png, 20, hugeDimension());
        return {"png with huge IHDR", png};
    }
    case 3:
    {
        // `bombs` and `names` run in parallel and below(9) must match their length, so a new bomb
        // goes into all three. The JPEG one is wrapped because it needs a valid file to start
        // from.
        std::function<Bytes()> bombs[] = {pngBomb, tgaBomb, bmpBomb, gifBomb, psdBomb, hdrBomb, picBomb, pnmBomb,
                                          [&] { return jpegBomb(seeds.at("jpg")); }};
        const char* names[] = {"png", "tga", "bmp", "gif", "psd", "hdr", "pic", "pnm", "jpeg"};
        const size_t which = below(9);
        return {std::string(names[which]) + " bomb", bombs[which]()};
    }
    default:
    {
        std::function<Bytes()> bombs[] = {pngBomb, tgaBomb, bmpBomb, gifBomb, psdBomb, hdrBomb, picBomb, pnmBomb};
        return {"mutated bomb", mutateBytes(bombs[below(8)]())};
    }
    }
}

// ---- Fonts -------------------------------------------------------------------

struct Table
{
    std::string tag;
    // As the directory states them, not checked against the size of the file.
    uint32_t offset, length;
    size_t entry;   // where its directory entry is
};

// Reads the table directory: a 12-byte header with the count at byte 4, then 16 bytes for each
// table. The first entry is at 12, with its offset at 20 and its length at 24. It stops at the
// first entry that does not fit, so a cut-off font gives a shorter list.
std::vector<Table> tables(const Bytes& font)
{
    std::vector<Table> found;
    const unsigned count = get16be(font, 4);
    for (unsigned i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i)
    {
        const size_t entry = 12 + 16 * i;
        found.push_back({font.substr(entry, 4), get32be(font, entry + 8), get32be(font, entry + 12), entry});
    }
    return found;
}

// The pointer leads into `all`, so it holds only while that vector lives unchanged. Null means
// that the font has no such table.
const Table* findTable(const std::vector<Table>& all, const char* tag)
{
    for (const auto& t : all)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

Variant fontVariant(const Bytes& seed)
{
    Bytes font = seed;
    const auto all = tables(font);
    const Table* head = findTable(all, "head");
    switch (below(6))
    {
    case 0: case 1:
        return {"mutated font", mutateBytes(font)};
    case 2:
    {
        // Values on both sides of the range TrueType allows, 16 to 16384. A font without a head
        // table is returned as it was.
        static const unsigned upem[] = {0, 1, 2, 15, 16, 17, 32, 64, 100, 16383, 16384, 16385, 32768, 65535};
        const unsigned value = upem[below(sizeof upem / sizeof upem[0])];
        if (head)
            put16be(font, head->offset + 18, value);
        return {"unitsPerEm " + std::to_string(value), font};
    }
    case 3:
    {
        // The four fields are signed 16-bit numbers: xMin, yMin, xMax and yMax. 0x8000 is -32768
        // and 0x7FFF is 32767, so a minimum can end up above its maximum. Each is changed half the
        // time, so about one variant in 16 leaves the box alone.
        static const unsigned extremes[] = {0x8000, 0x8001, 0xFFFF, 0x7FFF, 0x7FFE, 0, 1};
        if (head)
            for (unsigned field = 36; field <= 42; field += 2)
                if (below(2))
                    put16be(font, head->offset + field, extremes[below(7)]);
        return {"head bounding box extremes", font};
    }
    case 4:
    {
        // Garbage over part of one table's contents.
        if (all.empty())
            return {"mutated font", mutateBytes(font)};
        const Table& t = all[below(all.size())];
        // A table of length 0 is skipped. Each position is checked against the file as well, since
        // the directory may point beyond its end.
        for (size_t i = 0, n = 1 + below(64); i < n && t.length; ++i)
        {
            const size_t at = t.offset + below(t.length);
            if (at < font.size())
                font[at] = char(byte());
        }
        return {"corrupt " + t.tag + " table", font};
    }
    default:
    {
        // A table directory entry pointing at the wrong place or length.
        if (all.empty())
            return {"mutated font", mutateBytes(font)};
        const Table& t = all[below(all.size())];
        // Overwrites the offset or the length, each half the time, with any 32-bit value. For the
        // first entry that is byte 20 or byte 24.
        put32be(font, t.entry + 8 + 4 * below(2), static_cast<uint32_t>(rng()));
        return {"bad directory entry for " + t.tag, font};
    }
    }
}

void seed(std::uint64_t value) { rng.seed(value); }

} // namespace asset_fuzz
