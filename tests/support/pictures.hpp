// Pixels and pictures: what a window or a desktop shows, read from the X
// server or from a PNG, and compared.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace support {

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::string str(Rgb c);

struct Shot
{
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int px, int py) const { return pixels[static_cast<size_t>(py) * width + px]; }
    void save(const fs::path& file) const;
};
Shot grab(Window w);
Shot grab(Display* display, Window w);       // on another connection
// One pixel of a window as the server has it now: a quick look, where a
// whole picture would take too long.
Rgb readPixel(Window w, int px, int py);
// The same colour, give or take 2 in each channel.
bool alike(Rgb a, Rgb b);
Shot readPng(const fs::path& file);          // an empty shot when it cannot

// Waits up to `seconds` for the green instructions to show on the screen with
// the window's top-left corner at (left, top): the green pixels counted in
// the 600 x 200 corner at the end.
int waitForInstructionsOnScreen(int left, int top, double seconds = 10);

// A rectangle of a picture, right and bottom excluded.
struct Area
{
    int left, top, right, bottom;
};

// Whether `found(x, y)` holds for a pixel of the areas.
template <typename Found>
bool anyPixel(std::initializer_list<Area> areas, Found found)
{
    for (const Area& area : areas)
        for (int py = area.top; py < area.bottom; ++py)
            for (int px = area.left; px < area.right; ++px)
                if (found(px, py))
                    return true;
    return false;
}

// Pixels of the areas that differ from the reference by more than 2 in a
// channel; `first` says where the first one is. A picture of another size
// than the reference differs everywhere.
int differingPixels(const Shot& seen, const Shot& reference, std::initializer_list<Area> areas, std::string& first);

} // namespace support
