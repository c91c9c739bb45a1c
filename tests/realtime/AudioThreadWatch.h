#pragma once

namespace sibrel::test
{

/** While one of these lives, the heap allocations and mutex locks of the thread that made it
    are counted. */
class AudioThreadWatch
{
public:
    AudioThreadWatch();
    ~AudioThreadWatch();

    int allocationCount() const;
    int lockCount() const;
};

} // namespace sibrel::test
