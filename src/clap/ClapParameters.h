#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/params.h>

#include <vector>

namespace clapformat
{
// The id a CLAP host keeps for a parameter, made from its string ID alone (so appending parameters
// never moves one): the number JUCE's VST3 wrapper gives the same parameter, 31 * h + c over the
// ID's characters with the top bit cleared. A host that knows both formats sees the same numbers,
// and no id is CLAP_INVALID_ID.
clap_id idFor (const juce::String& parameterId) noexcept;

// The processor's parameters as a CLAP host sees them: plain values over each parameter's range
// (a choice or a switch by its index, stepped), names, texts both ways. Built once; lookups are
// allocation- and lock-free, for the audio thread.
class ParameterTable
{
public:
    explicit ParameterTable (juce::AudioProcessor&);

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool info (uint32_t index, clap_param_info_t& out) const;

    // The parameter with this id, and its place in host order; nullptr and -1 when there is none.
    juce::RangedAudioParameter* find (clap_id id) const noexcept;
    int indexOf (clap_id id) const noexcept;
    // The place of the processor's parameter of this index; -1 for one the table leaves out.
    int indexOfProcessorParameter (int processorIndex) const noexcept;
    juce::RangedAudioParameter& at (int index) const noexcept { return *entries[(size_t) index].parameter; }
    clap_id idAt (int index) const noexcept { return entries[(size_t) index].id; }

    // A plain value into the parameter's normalised one: clamped to the range, a stepped one cut to
    // its whole part as CLAP says. Nothing for a value that is not a number.
    static std::optional<float> normalised (const juce::RangedAudioParameter&, double plain) noexcept;
    static double plain (const juce::RangedAudioParameter&, float normalised) noexcept;
    static bool isStepped (const juce::RangedAudioParameter& p) noexcept { return p.isDiscrete(); }

    bool valueToText (clap_id id, double plainValue, char* text, uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double& plainValue) const;

private:
    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        int index;  // in host order
    };
    std::vector<Entry> entries;  // host order
    std::vector<Entry> byId;     // sorted by id
    std::vector<int> fromProcessorIndex;
};
}  // namespace clapformat
