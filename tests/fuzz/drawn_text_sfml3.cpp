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
