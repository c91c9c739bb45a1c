#pragma once

namespace sibrel::test
{

/** While one of these lives, the heap allocations, mutex locks and blocking or kernel-bound
    calls (SystemCallWatch.cpp lists them) of the thread that made it are counted. */
class AudioThreadWatch
{
public:
    AudioThreadWatch();
    ~AudioThreadWatch();

    int allocationCount() const;
    int lockCount() const;
    int systemCallCount() const;
};

/** Counts one system call if the calling thread is being watched. */
void noteSystemCall() noexcept;

} // namespace sibrel::test
