// The least the library can do for the same window: same size, style and
// settings, no assets, nothing drawn. It drains events (ending, like the
// game, on Backspace or a close request), displays and clears.

#include "sfmlCompat.hpp"

int main()
{
    sf::RenderWindow window;
    sfmlCompat::openPlainWindow(window, 1920, 1080, "Vorthane Run!");
    window.setMouseCursorVisible(false);
    sfmlCompat::Event event;
    while (window.isOpen())
    {
        while (sfmlCompat::pollEvent(window, event))
            if (sfmlCompat::isCloseRequest(event) || sfmlCompat::backspaceHeld())
                window.close();
        window.display();
        window.clear(sf::Color(0, 0, 0, 255));
    }
    return 0;
}
