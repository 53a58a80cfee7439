// font: what the game does with a font: the library opens it from memory,
// then the instruction text's glyphs are rendered at the game's size, plain
// and with its outline, as the library's text does.
#include "drawn_text.hpp"
#include "game_text.hpp"
#include "sfmlCompat.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/System/Err.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sf::err().rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sf::Font font;
    if (!sfmlCompat::loadFont(font, data, size))
        return 0;
    // What the library itself measures without a GL context.
    (void)font.getLineSpacing(game_text::characterSize);
    (void)font.getUnderlinePosition(game_text::characterSize);
    (void)font.getUnderlineThickness(game_text::characterSize);
    drawn_text::draw(data, size, game_text::text, game_text::characterSize, game_text::outlineThickness);
    return 0;
}
