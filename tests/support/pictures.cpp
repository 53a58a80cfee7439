// Before Xlib: its macros (None) clash with the library's names.
#include "sfmlCompat.hpp"

#include "pictures.hpp"

#include "process.hpp"
#include "xserver.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace support {

std::string str(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

namespace {

// Expects eight bits per channel with red highest: 0x00ff8000 becomes (255, 128, 0).
Rgb rgbOf(unsigned long pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
            static_cast<int>(pixel & 0xff)};
}

} // namespace

// The largest channel difference decides: (0, 255, 0) and (2, 253, 0) are alike, (0, 255, 0) and
// (3, 255, 0) are not.
bool alike(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) <= 2; }

Shot grab(Window w) { return grab(x(), w); }

Rgb readPixel(Window w, int px, int py)
{
    XImage* image = XGetImage(x(), w, px, py, 1, 1, AllPlanes, ZPixmap);
    // Marks a failed read; rgbOf yields 0 to 255, so no pixel read equals it.
    if (!image)
        return {-1, -1, -1};
    const Rgb seen = rgbOf(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return seen;
}

Shot grab(Display* display, Window w)
{
    Shot shot;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, w, &attributes))
        return shot;
    XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    // The size is set only once the image is there, so a failed grab stays 0 x 0 with no pixels.
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px)
        {
            // Rows follow one another, as Shot::at expects: in a picture 600 wide, (5, 2) is at
            // index 1205.
            shot.pixels[static_cast<size_t>(py) * shot.width + px] = rgbOf(XGetPixel(image, px, py));
        }
    XDestroyImage(image);
    return shot;
}

Shot readPng(const fs::path& file)
{
    Shot shot;
    sf::Image image;
    if (!image.loadFromFile(file.string()))
        return shot;
    shot.width = static_cast<int>(image.getSize().x);
    shot.height = static_cast<int>(image.getSize().y);
    // Going row by row makes push_back produce the order Shot::at reads; alpha is dropped.
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px)
        {
            const sf::Color c = sfmlCompat::getPixel(image, static_cast<unsigned>(px), static_cast<unsigned>(py));
            shot.pixels.push_back({c.r, c.g, c.b});
        }
    return shot;
}

void Shot::save(const fs::path& file) const
{
    sf::Image image;
    sfmlCompat::createImage(image, static_cast<unsigned>(width), static_cast<unsigned>(height), sf::Color::Black);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const Rgb c = at(px, py);
            sfmlCompat::setPixel(image, static_cast<unsigned>(px), static_cast<unsigned>(py),
                                 sf::Color(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                           static_cast<std::uint8_t>(c.b)));
        }
    // The library takes the format from the extension of the name.
    if (!image.saveToFile(file.string()))
        throw std::runtime_error("cannot write " + file.string());
}

int waitForInstructionsOnScreen(int left, int top, double seconds)
{
    // Lives outside the lambda so that the last count survives a timeout and can be reported.
    int green = 0;
    waitUntil(
        [&] {
            // The root window is grabbed, so left and top are screen coordinates. Shot::at checks
            // no bounds: the whole 600 x 200 corner must lie on the screen.
            const Shot screen = grab(DefaultRootWindow(x()));
            // Each try counts afresh; otherwise several poor tries could add up to a pass.
            green = 0;
            for (int py = 0; py < 200; ++py)
                for (int px = 0; px < 600; ++px)
                    green += screen.at(left + px, top + py) == Rgb{0, 255, 0};
            return green > 500;
        },
        seconds);
    return green;
}

int differingPixels(const Shot& seen, const Shot& reference, std::initializer_list<Area> areas, std::string& first)
{
    if (seen.width != reference.width || seen.height != reference.height)
    {
        first = "the screenshot is " + std::to_string(seen.width) + " x " + std::to_string(seen.height);
        // Counts the whole reference, whatever the areas, since pixels at equal coordinates no
        // longer correspond.
        return reference.width * reference.height;
    }
    int differing = 0;
    anyPixel(areas, [&](int px, int py) {
        const Rgb a = seen.at(px, py), b = reference.at(px, py);
        // The counter moves only when the colours differ, and its old value is 0 just once, so
        // only the first difference is described. With no difference, `first` is left as it was.
        if (!alike(a, b) && differing++ == 0)
            first = "first at (" + std::to_string(px) + ", " + std::to_string(py) + "): " + str(a) + " instead of " +
                    str(b);
        // Returning true would end the walk at the first difference; a pixel in two overlapping
        // areas counts twice.
        return false;
    });
    return differing;
}

} // namespace support
