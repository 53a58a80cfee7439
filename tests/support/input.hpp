// Input as a player gives it: the pointer and keys through XTest, or a
// desktop's own way in, and the desktop's close request.
#pragma once

#include "process.hpp"

#include <X11/Xlib.h>

#include <functional>
#include <optional>

namespace support {

void movePointer(int rootX, int rootY);
void key(unsigned long keysym, bool down);   // through XTest
// How a key goes in: XTest, or a desktop's own way (a Wayland compositor's).
using KeySender = std::function<void(unsigned long keysym, bool down)>;
// Holds the key down for a moment, as a person's press does: the game reads
// the real-time key state while it drains its events.
void press(unsigned long keysym, const KeySender& send = key);
// Holds Backspace down (with the pointer over `window`, unless it is 0) until
// the game ends or `seconds` pass, then lets go: the wait status, or nothing.
std::optional<int> holdBackspaceUntilExit(Process& game, Window window, double seconds = 20,
                                          const KeySender& send = key);
// With no window manager the keyboard follows the pointer: puts the pointer
// on the middle of `window`.
void pointAtMiddle(Window window);
// Presses Return over a dialog (its default button), then waits for
// `process` to end: the wait status, or nothing on timeout.
std::optional<int> answerDialog(Process& process, Window dialog, double seconds = 20);
// Sends what a window manager sends when the user closes a window.
void requestClose(Window window);

} // namespace support
