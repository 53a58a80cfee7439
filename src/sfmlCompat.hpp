// The few calls whose spelling changed between SFML 2 (2.5, 2.6) and SFML 3,
// each behind a name that reads the same on both, so that the game, its
// tools, tests and bench build against either without #if blocks of their
// own. Each helper does exactly what its one line says.
#pragma once

#include <SFML/Graphics.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sfmlCompat {

#if SFML_VERSION_MAJOR >= 3

// ---- SFML 3 ------------------------------------------------------------------

// The whole image; SFML 3's second parameter is the sRGB flag.
inline bool loadTexture(sf::Texture& texture, const char* file) { return texture.loadFromFile(file, false, sf::IntRect()); }
inline bool loadFont(sf::Font& font, const char* file) { return font.openFromFile(file); }
inline bool loadFont(sf::Font& font, const void* data, std::size_t size) { return font.openFromMemory(data, size); }
inline sf::Text makeText(const sf::Font& font, const char* text, unsigned size) { return sf::Text(font, sf::String(text), size); }

using Event = std::optional<sf::Event>;
inline bool pollEvent(sf::Window& window, Event& event) { return (event = window.pollEvent()).has_value(); }
inline bool isCloseRequest(const Event& event) { return event.has_value() && event->is<sf::Event::Closed>(); }
inline bool backspaceHeld() { return sf::Keyboard::isKeyPressed(sf::Keyboard::Key::Backspace); }

// For the tools, the tests and the bench.
inline void createImage(sf::Image& image, unsigned width, unsigned height, sf::Color colour) { image.resize({width, height}, colour); }
inline void setPixel(sf::Image& image, unsigned x, unsigned y, sf::Color colour) { image.setPixel({x, y}, colour); }
inline sf::Color getPixel(const sf::Image& image, unsigned x, unsigned y) { return image.getPixel({x, y}); }
inline bool createRenderTexture(sf::RenderTexture& texture, unsigned width, unsigned height) { return texture.resize({width, height}); }
inline bool imageLoads(const char* file) { return sf::Image().loadFromFile(file); }
inline bool fontOpens(const char* file) { return sf::Font().openFromFile(file); }
inline void openPlainWindow(sf::RenderWindow& window, unsigned width, unsigned height, const char* title)
{
    window.create(sf::VideoMode({width, height}, 32), sf::String(title), sf::Style::None, sf::State::Windowed, sf::ContextSettings());
}

#else

// ---- SFML 2.5 and 2.6 --------------------------------------------------------

inline bool loadTexture(sf::Texture& texture, const char* file) { return texture.loadFromFile(file, sf::IntRect()); }
inline bool loadFont(sf::Font& font, const char* file) { return font.loadFromFile(file); }
inline bool loadFont(sf::Font& font, const void* data, std::size_t size) { return font.loadFromMemory(data, size); }
inline sf::Text makeText(const sf::Font& font, const char* text, unsigned size) { return sf::Text(sf::String(text), font, size); }

using Event = sf::Event;
inline bool pollEvent(sf::Window& window, Event& event) { return window.pollEvent(event); }
inline bool isCloseRequest(const Event& event) { return event.type == sf::Event::Closed; }
// 2.5 spells it BackSpace; 2.6 still takes that spelling.
inline bool backspaceHeld() { return sf::Keyboard::isKeyPressed(sf::Keyboard::BackSpace); }

inline void createImage(sf::Image& image, unsigned width, unsigned height, sf::Color colour) { image.create(width, height, colour); }
inline void setPixel(sf::Image& image, unsigned x, unsigned y, sf::Color colour) { image.setPixel(x, y, colour); }
inline sf::Color getPixel(const sf::Image& image, unsigned x, unsigned y) { return image.getPixel(x, y); }
inline bool createRenderTexture(sf::RenderTexture& texture, unsigned width, unsigned height) { return texture.create(width, height); }
inline bool imageLoads(const char* file) { return sf::Image().loadFromFile(file); }
inline bool fontOpens(const char* file) { return sf::Font().loadFromFile(file); }
inline void openPlainWindow(sf::RenderWindow& window, unsigned width, unsigned height, const char* title)
{
    window.create(sf::VideoMode(width, height, 32), sf::String(title), sf::Style::None, sf::ContextSettings());
}

#endif

} // namespace sfmlCompat
