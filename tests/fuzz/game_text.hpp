// The instruction text as the game draws it: the fuzz targets render the
// same glyphs at the same size and outline.
#pragma once

namespace game_text {

inline const char* const text = "Press Backspace to get out of here... \n\nFix the machine...\n\nPraise the Hestrel...";
inline const unsigned characterSize = 30;
inline const float outlineThickness = 5.f;

} // namespace game_text
