// How the tests state a process's end: EXPECT_TRUE(ExitedWith(status, 0)).
#pragma once

// GoogleTest first: Xlib defines macros (None, Bool, Status) that clash with it.
#include <gtest/gtest.h>

#include "process.hpp"

namespace support {

// Passes when the process ended in time with exit code `code`; otherwise
// says how it ended, or that it had not.
inline ::testing::AssertionResult ExitedWith(const std::optional<int>& status, int code)
{
    if (exitedWith(status, code))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (status ? describeStatus(*status) : std::string("still running"))
                                         << ", not exit status " << code;
}

} // namespace support
