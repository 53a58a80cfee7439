// Preloaded into the game to take away its wish to bypass the compositor,
// and nothing else: the bench's "before" beside the game as it is.

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstring>

extern "C" int XChangeProperty(Display* display, Window window, Atom property, Atom type, int format, int mode,
                               const unsigned char* data, int count)
{
    using Change = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    static const auto real = reinterpret_cast<Change>(dlsym(RTLD_NEXT, "XChangeProperty"));
    if (property == XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", True))
        return 1;
    return real(display, window, property, type, format, mode, data, count);
}
