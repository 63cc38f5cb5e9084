#pragma once

#include "presets/Library.h"

namespace presets
{

// Reads a presets folder on a thread of its own, so that what a large folder holds is known by the
// time the panel's menu opens, without the message thread waiting for it: the library remembers
// what a scan read (Library::scan), and the menu then reads only what has changed since.
class BackgroundScan : private juce::Thread
{
public:
    explicit BackgroundScan (Library library);
    ~BackgroundScan() override;

    // A scan soon; one asked for while another runs follows it.
    void request();

private:
    void run() override;

    const Library library;
    juce::WaitableEvent wanted;

    JUCE_DECLARE_NON_COPYABLE (BackgroundScan)
};

}  // namespace presets
