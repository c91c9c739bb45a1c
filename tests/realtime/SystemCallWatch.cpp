// The C library's doors to the kernel that an audio thread might reach through JUCE or the
// standard library: I/O (message posting writes to a socket), waking or waiting on threads,
// sleeping, mapping memory and raw system calls. Each is interposed and counted while a
// watch runs. No system header declaring them is included here: their declarations differ
// in exception specifications between C library versions, and only the names matter.

#include "realtime/AudioThreadWatch.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstddef>

namespace
{
template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

#define SIBREL_COUNTED(result, name, parameters, arguments)                                                            \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        using Function = result (*) parameters;                                                                        \
        static const Function next = real<Function> (#name);                                                           \
        sibrel::test::noteSystemCall();                                                                                \
        return next arguments;                                                                                         \
    }

SIBREL_COUNTED (long, read, (int fd, void* data, std::size_t n), (fd, data, n))
SIBREL_COUNTED (long, write, (int fd, const void* data, std::size_t n), (fd, data, n))
SIBREL_COUNTED (long, send, (int fd, const void* data, std::size_t n, int flags), (fd, data, n, flags))
SIBREL_COUNTED (int, poll, (void* fds, unsigned long count, int timeout), (fds, count, timeout))
SIBREL_COUNTED (int, nanosleep, (const void* duration, void* remaining), (duration, remaining))
SIBREL_COUNTED (int, usleep, (unsigned int microseconds), (microseconds))
SIBREL_COUNTED (int, sched_yield, (), ())
SIBREL_COUNTED (int, sem_post, (void* semaphore), (semaphore))
SIBREL_COUNTED (int, sem_wait, (void* semaphore), (semaphore))
SIBREL_COUNTED (int, pthread_cond_signal, (void* condition), (condition))
SIBREL_COUNTED (int, pthread_cond_broadcast, (void* condition), (condition))
SIBREL_COUNTED (int, pthread_cond_wait, (void* condition, void* mutex), (condition, mutex))
SIBREL_COUNTED (int, pthread_cond_timedwait, (void* condition, void* mutex, const void* until),
                (condition, mutex, until))
SIBREL_COUNTED (void*, mmap, (void* at, std::size_t n, int protection, int flags, int fd, long offset),
                (at, n, protection, flags, fd, offset))
SIBREL_COUNTED (int, munmap, (void* at, std::size_t n), (at, n))
SIBREL_COUNTED (int, close, (int fd), (fd))

#undef SIBREL_COUNTED

// syscall() is variadic: every system call takes at most six word-sized arguments.
extern "C" long syscall (long number, ...)
{
    using Function = long (*) (long, ...);
    static const Function next = real<Function> ("syscall");
    va_list list;
    va_start (list, number);
    long a[6];
    for (auto& value : a)
        value = va_arg (list, long);
    va_end (list);
    sibrel::test::noteSystemCall();
    return next (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
