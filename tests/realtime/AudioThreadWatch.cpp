// Counts heap allocations and mutex locks made by the thread that is inside a watched
// section. Replacing the global allocation functions and interposing pthread_mutex_lock is
// why this suite is a binary of its own.

#include "realtime/AudioThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local int allocations = 0;
thread_local int locks = 0;
thread_local int systemCalls = 0;

void noteAllocation()
{
    if (watching)
        ++allocations;
}
} // namespace

namespace sibrel::test
{

AudioThreadWatch::AudioThreadWatch()
{
    allocations = locks = systemCalls = 0;
    watching = true;
}

AudioThreadWatch::~AudioThreadWatch() { watching = false; }

int AudioThreadWatch::allocationCount() const { return allocations; }
int AudioThreadWatch::lockCount() const { return locks; }
int AudioThreadWatch::systemCallCount() const { return systemCalls; }

void noteSystemCall() noexcept
{
    if (watching)
        ++systemCalls;
}

} // namespace sibrel::test

void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto a = (std::size_t) alignment;
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Every mutex lock in this executable comes through here (std::mutex and JUCE's
// CriticalSection both end in pthread_mutex_lock).
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const Lock real = (Lock) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (watching)
        ++locks;
    return real (mutex);
}
