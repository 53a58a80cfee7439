// SFML 3: the library's own text, built as the game's is before it is
// drawn. SFML 3 shapes each line (SheenBidi, then HarfBuzz) and then
// renders every shaped glyph, plain and outlined, into the font's page, a
// texture: this needs a GL context, and so a display (scripts/fuzz starts
// an Xvfb for it). The vertices are then ready for the GPU; drawing them
// reads no more of the font.
#include "drawn_text.hpp"

#include "sfmlCompat.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>

namespace {

// The library opens the display and its shared GL context while any GL
// resource lives, and closes them after the last: each input's font would
// open a new X connection, and a connection that fails (they do, now and
// then, on a loaded X server) aborts the process as if the input had
// crashed it. One resource held from the start keeps a single connection,
// opened before any input.
const sf::Texture keepsTheContext;

} // namespace

bool drawn_text::draw(const unsigned char* data, std::size_t size, const char* text, unsigned characterSize,
                      float outlineThickness)
{
    sf::Font font;
    if (!font.openFromMemory(data, size))
        return false;
    sf::Text drawn = sfmlCompat::makeText(font, text, characterSize);
    drawn.setOutlineThickness(outlineThickness);
    // Either builds the geometry: the shaping and every glyph's rendering.
    (void)drawn.getShapedGlyphs();
    (void)drawn.getLocalBounds();
    return true;
}
