// The scene and nothing more: the same loads, draws and loop as the game,
// with none of what the game adds before its first frame (the trial loads
// of the assets, its own native window with the desktop's hints). The
// library makes and places the window itself. What the game costs over
// this is what its additions cost.

#include "sfmlCompat.hpp"

#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << "\n\n\n\n][-----LogOfPotentialErrors-----][\n\n\n\n";
    sf::Texture vorthaneBoyTexture;
    sf::Texture robotToFixTexture;
    sf::Font font;
    if (!sfmlCompat::loadTexture(vorthaneBoyTexture, "VorthaneBoi.png") ||
        !sfmlCompat::loadTexture(robotToFixTexture, "robotToFix.png") || !sfmlCompat::loadFont(font, "chintzy.ttf"))
        return 1;
    std::cout << "\nThe Machine Spirits favor the Adept.\n\nThe Machine Spirits favor the robot that needs repair.\n"
                 "\nThe Machine Spirits favor this most sacred font.\n";

    sf::Sprite techBoi(vorthaneBoyTexture);
    sf::Sprite robotThatNeedsFixing(robotToFixTexture);
    robotThatNeedsFixing.setOrigin(sf::Vector2f(-1350.f, -500.f));

    sf::RenderWindow window;
    sfmlCompat::openPlainWindow(window, 1920, 1080, "Vorthane Run!");
    // On the bench's screen, of the window's size, the window covers it, as
    // the game's does. SFML 2.5 on its own puts it 420 rows lower, partly
    // off the screen, which costs the X server less to show each frame.
    window.setPosition(sf::Vector2i(0, 0));
    window.setMouseCursorVisible(false);

    sf::Text message = sfmlCompat::makeText(
        font, "Press Backspace to get out of here... \n\nFix the machine...\n\nPraise the Hestrel...", 30);
    message.setOutlineColor(sf::Color(0, 0, 0, 255));
    message.setOutlineThickness(5.f);
    message.setFillColor(sf::Color(0, 255, 0, 255));
    message.setPosition(sf::Vector2f(0.f, 0.f));

    sfmlCompat::Event event;
    while (window.isOpen())
    {
        while (sfmlCompat::pollEvent(window, event))
            if (sfmlCompat::isCloseRequest(event) || sfmlCompat::backspaceHeld())
                window.close();
        window.draw(message);
        const sf::Vector2i mouse = sf::Mouse::getPosition(window);
        techBoi.setOrigin(sf::Vector2f(static_cast<float>(-mouse.x), static_cast<float>(-mouse.y)));
        window.draw(robotThatNeedsFixing);
        window.draw(techBoi);
        window.display();
        window.clear(sf::Color(0, 0, 0, 255));
    }
    return 0;
}
