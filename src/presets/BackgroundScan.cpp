#include "presets/BackgroundScan.h"

namespace presets
{

BackgroundScan::BackgroundScan (Library libraryIn)
    : juce::Thread ("TAVRO preset scan")
    , library (std::move (libraryIn))
{
    startThread (juce::Thread::Priority::background);
}

// The scan looks at the thread's exit flag between files, so this waits for one file at most.
BackgroundScan::~BackgroundScan()
{
    signalThreadShouldExit();
    wanted.signal();
    stopThread (10000);
}

void BackgroundScan::request()
{
    wanted.signal();
}

void BackgroundScan::run()
{
    while (! threadShouldExit())
    {
        wanted.wait (-1);
        if (! threadShouldExit())
            library.scan();
    }
}

}  // namespace presets
