// image: the library's image decoding of any bytes, as a texture's load
// reaches it before anything goes to the GPU: whatever the decoder makes of
// the file, and every pixel of the image it hands back.
#include "pixels.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Err.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sf::err().rdbuf(nullptr);   // the decoder's complaints, thousands a second
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sf::Image image;
    if (!image.loadFromMemory(data, size))
        return 0;
    pixels::readAll(image);
    return 0;
}
