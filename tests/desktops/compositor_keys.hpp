// The kernel's key codes for the keys the tests press: what KWin's fake
// input and a Wayland virtual keyboard send, as a keyboard does.
#pragma once

#include <X11/keysym.h>

#include <linux/input-event-codes.h>

#include <map>
#include <stdexcept>
#include <string>

namespace compositor {

inline unsigned evdevCode(unsigned long keysym)
{
    static const std::map<unsigned long, unsigned> codes = {
        {XK_BackSpace, KEY_BACKSPACE}, {XK_Shift_L, KEY_LEFTSHIFT}, {XK_Alt_L, KEY_LEFTALT}, {XK_F4, KEY_F4}};
    const auto found = codes.find(keysym);
    if (found == codes.end())
        throw std::invalid_argument("no key code for keysym " + std::to_string(keysym));
    return found->second;
}

} // namespace compositor
