// libFuzzer target for setStateInformation: whatever a project file holds, restoring it must not
// crash or read beyond the blob, must leave every parameter finite and inside its range, must change
// nothing unless the blob could be a state of ours, and what is then saved must restore the same
// settings.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "OurState.h"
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

using fuzzing::cannotBeOurState;

std::vector<float> settings (PhaserProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    values.push_back ((float) p.getCurrentProgram());
    return values;
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    PhaserProcessor processor;
    juce::MemoryBlock defaults = save (processor);
};

Fixture* fixture = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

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

    if (cannotBeOurState (data, size))
        check (after == before, "a blob that is not our state changed the state");

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float value = ranged->convertFrom0to1 (ranged->getValue());
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter out of range");
        }

    check (p.getCurrentProgram() >= 0 && p.getCurrentProgram() < p.getNumPrograms(), "a program outside the list");

    // What is saved after the restore brings back the same settings.
    const auto restored = settings (p);
    p.setStateInformation (after.getData(), (int) after.getSize());
    check (settings (p) == restored, "a saved state does not restore to the same settings");
    return 0;
}
