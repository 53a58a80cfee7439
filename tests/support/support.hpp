// Support for driving the real game from outside, for the tests and the
// bench: child processes, a private X server, pictures, fixture assets and
// input. One header for all of it.
#pragma once

#include "fixtures.hpp"
#include "input.hpp"
#include "pictures.hpp"
#include "process.hpp"
#include "xserver.hpp"
