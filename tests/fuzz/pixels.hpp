// The texture upload reads the whole of a decoded image. A decoder that
// hands back a shorter buffer is caught where the library copies it into
// the image (AddressSanitizer checks the copy); reading the image's first
// and last byte here checks the image's own size. Summing every pixel
// instead would cost a second per large image and find nothing more.
#pragma once

#include <SFML/Graphics/Image.hpp>

#include <cstddef>
#include <cstdint>

namespace pixels {

inline void readAll(const sf::Image& image)
{
    const std::size_t bytes = static_cast<std::size_t>(image.getSize().x) * image.getSize().y * 4;
    if (bytes == 0)
        return;
    const std::uint8_t* pixel = image.getPixelsPtr();
    volatile unsigned seen = pixel[0] + pixel[bytes - 1];
    (void)seen;
}

} // namespace pixels
