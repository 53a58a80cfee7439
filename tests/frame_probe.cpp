// Preloaded into the program being measured, so that it prints nothing of
// its own: counts presented frames (glXSwapBuffers, however the library
// reaches it: see gl_hook.hpp) and notes when the first
// one was presented. SIGUSR1 takes a snapshot (frames, wall clock, CPU time
// of the process and its finished children); at exit everything goes to the file named by VORTHANE_PROBE_OUT:
//   first <wall ns> <cpu ns>
//   mark <frames> <wall ns> <cpu ns>      (one line per SIGUSR1, at most 2)
// and the file "$VORTHANE_PROBE_OUT.first" appears at the first frame.
// Each child process that ends with _exit (the game's asset trials) appends
// its own line to "$VORTHANE_PROBE_OUT.trials":
//   trial <wall ms from fork to _exit> <cpu ms of the child>

#include "gl_hook.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Snapshot
{
    long frames = 0;
    long long wallNs = 0, cpuNs = 0;
};

long frames = 0;
Snapshot first;
Snapshot marks[2];
volatile sig_atomic_t markCount = 0;

long long nanoseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// CPU time of the process and of the children it has waited for: work a
// program hands to helper processes counts as its own.
long long cpuNanoseconds()
{
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return nanoseconds(CLOCK_PROCESS_CPUTIME_ID) +
           (static_cast<long long>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1000000LL +
            children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1000LL;
}

Snapshot now() { return {frames, nanoseconds(CLOCK_MONOTONIC), cpuNanoseconds()}; }

void mark(int)
{
    if (markCount < 2)
        marks[markCount++] = now();
}

__attribute__((constructor)) void install()
{
    struct sigaction action{};
    action.sa_handler = mark;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

__attribute__((destructor)) void report()
{
    const char* path = std::getenv("VORTHANE_PROBE_OUT");
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "w"))
    {
        std::fprintf(out, "first %lld %lld\n", first.wallNs, first.cpuNs);
        for (int i = 0; i < markCount; ++i)
            std::fprintf(out, "mark %ld %lld %lld\n", marks[i].frames, marks[i].wallNs, marks[i].cpuNs);
        std::fclose(out);
    }
}

void swapBuffers(void* display, unsigned long drawable)
{
    using Swap = void (*)(void*, unsigned long);
    static const auto real = reinterpret_cast<Swap>(gl_hook::real("glXSwapBuffers"));
    real(display, drawable);
    if (++frames == 1)
    {
        first = now();
        if (const char* path = std::getenv("VORTHANE_PROBE_OUT"))
            close(open((std::string(path) + ".first").c_str(), O_WRONLY | O_CREAT, 0600));
    }
}

// The fork that made this process, if it is a child of the one probed: when.
long long forkedAtNs = -1;

} // namespace

extern "C" pid_t fork() noexcept
{
    using Fork = pid_t (*)();
    static const auto real = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
    const long long at = nanoseconds(CLOCK_MONOTONIC);
    const pid_t pid = real();
    if (pid == 0)
        forkedAtNs = at;
    return pid;
}

extern "C" void _exit(int status)
{
    using Exit = void (*)(int);
    static const auto real = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"));
    const char* path = std::getenv("VORTHANE_PROBE_OUT");
    if (forkedAtNs >= 0 && path)
    {
        char line[96];
        const int length = std::snprintf(line, sizeof line, "trial %.1f %.1f\n",
                                         static_cast<double>(nanoseconds(CLOCK_MONOTONIC) - forkedAtNs) / 1e6,
                                         static_cast<double>(nanoseconds(CLOCK_PROCESS_CPUTIME_ID)) / 1e6);
        const int file = open((std::string(path) + ".trials").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (file >= 0 && length > 0)
        {
            (void)!write(file, line, static_cast<size_t>(length));
            close(file);
        }
    }
    real(status);
    __builtin_unreachable();
}

const gl_hook::Replacement gl_hook::replacements[] = {{"glXSwapBuffers", reinterpret_cast<void*>(&swapBuffers)}};
const std::size_t gl_hook::replacementCount = 1;

extern "C" void glXSwapBuffers(void* display, unsigned long drawable)
{
    swapBuffers(display, drawable);
}
