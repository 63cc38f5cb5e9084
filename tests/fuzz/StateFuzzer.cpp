// libFuzzer target for setStateInformation: whatever a project file holds, restoring it must not
// crash or read beyond the blob, must leave every parameter finite and inside its range, must change
// nothing unless the blob is a state of ours, and what is then saved must restore to itself.

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "processor/PhaserProcessor.h"

namespace
{
juce::MemoryBlock save (PhaserProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

// What the envelope promises: a state of ours is the binary XML envelope around our root tag.
bool isOurState (const uint8_t* data, size_t size)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("TAVROPhaserState");
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    PhaserProcessor processor;
    juce::MemoryBlock defaults = save (processor);
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();  // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = fixture->processor;
    p.setStateInformation (fixture->defaults.getData(), (int) fixture->defaults.getSize());
    const auto before = save (p);

    p.setStateInformation (data, (int) size);  // libFuzzer's copy is exactly size bytes long
    const auto after = save (p);

    if (! isOurState (data, size))
        check (after == before, "a blob that is not our state changed the state");

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float value = ranged->convertFrom0to1 (ranged->getValue());
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter out of range");
        }

    // What was saved after the restore restores to itself.
    p.setStateInformation (after.getData(), (int) after.getSize());
    check (save (p) == after, "a saved state does not restore to itself");

    check (p.getCurrentProgram() >= 0 && p.getCurrentProgram() < p.getNumPrograms(), "a program outside the list");
    return 0;
}
