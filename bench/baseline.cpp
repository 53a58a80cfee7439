// The least the library can do for the same window: same size, style and
// settings, no assets, nothing drawn. It drains events (ending, like the
// game, on Backspace or a close request), displays and clears.
//
// With --marker it draws one rectangle at the pointer, of the fixture
// Adept's size and colour, for the latency bench to find.

#include "sfmlCompat.hpp"

#include <cstring>

int main(int argc, char** argv)
{
    const bool marker = argc > 1 && std::strcmp(argv[1], "--marker") == 0;
    sf::RectangleShape pointer(sf::Vector2f(50.f, 70.f));
    pointer.setFillColor(sf::Color(255, 0, 0));

    sf::RenderWindow window;
    sfmlCompat::openPlainWindow(window, 1920, 1080, "Vorthane Run!");
    // On the bench's screen, of the window's size, the window covers it, as
    // the game's does. SFML 2.5 on its own puts it 420 rows lower, partly
    // off the screen, which costs the X server less to show each frame.
    window.setPosition(sf::Vector2i(0, 0));
    window.setMouseCursorVisible(false);
    sfmlCompat::Event event;
    while (window.isOpen())
    {
        while (sfmlCompat::pollEvent(window, event))
            if (sfmlCompat::isCloseRequest(event) || sfmlCompat::backspaceHeld())
                window.close();
        if (marker)
        {
            const sf::Vector2i mouse = sf::Mouse::getPosition(window);
            pointer.setPosition(sf::Vector2f(static_cast<float>(mouse.x), static_cast<float>(mouse.y)));
            window.draw(pointer);
        }
        window.display();
        window.clear(sf::Color(0, 0, 0, 255));
    }
    return 0;
}
