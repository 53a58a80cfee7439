// The install tree made anew for a test: this build's `cmake --install` into
// a prefix. For the test programs of end_to_end(), which know the build
// (VORTHANE_CMAKE, VORTHANE_BINARY_DIR).
#pragma once

#include "running_game.hpp"   // gtest before X11's headers, whose Bool macro it would trip on

inline fs::path installInto(const fs::path& prefix)
{
    const support::Command install(
        {VORTHANE_CMAKE, "--install", VORTHANE_BINARY_DIR, "--prefix", prefix.string()});
    EXPECT_TRUE(install.ok) << install.output;
    return prefix;
}
