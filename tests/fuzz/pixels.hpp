// Reading every pixel of a decoded image, as the texture upload does: a
// decoder that hands back a short buffer is caught here.
#pragma once

#include <SFML/Graphics/Image.hpp>

#include <cstddef>

namespace pixels {

inline void readAll(const sf::Image& image)
{
    const sf::Uint8* pixel = image.getPixelsPtr();
    const std::size_t bytes = static_cast<std::size_t>(image.getSize().x) * image.getSize().y * 4;
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += pixel[i];
    volatile unsigned seen = sum;
    (void)seen;
}

} // namespace pixels
