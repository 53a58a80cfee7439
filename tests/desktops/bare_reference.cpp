// bare-reference FILE: saves the game's screen on a bare 1920 x 1080 X
// server as a PNG, once per ctest run, for every desktop row to compare
// its picture with.

#include "desktops.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bare-reference FILE.png\n");
        return 2;
    }
    const support::Shot reference = desktops::takeBareReference();
    if (reference.width != desktops::width || reference.at(support::robotLeft, support::robotTop) != support::robotColour)
    {
        std::fprintf(stderr, "the game showed no scene on a bare X server\n");
        return 1;
    }
    reference.save(argv[1]);
    return 0;
}
