/*
 * Lists a JUCE processor's ranged parameters for a CLAP host and converts between the host's plain
 * values, JUCE's normalised 0 to 1 values and text. The constructor builds three linked views:
 * host order, a copy sorted by id, and a map from processor index to host place. Lookups by id go
 * through the sorted copy back to host order. Both text conversions rest on that lookup and on the
 * normalised/plain pair.
 */
#include "clap/ClapParameters.h"

#include "clap/ClapExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clapformat
{
clap_id idFor (const juce::String& parameterId) noexcept
{
    // Unsigned arithmetic wraps, so an ID of any length is fine; "AB" gives 31 * 65 + 66 = 2081.
    uint32_t hash = 0;
    for (auto p = parameterId.getCharPointer(); ! p.isEmpty();)
        hash = 31u * hash + (uint32_t) p.getAndAdvance();
    return hash & 0x7fffffffu;
}

ParameterTable::ParameterTable (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // A parameter without a range still takes a slot here, as -1, so later processor indices
        // stay aligned; with the second of three left out, the map reads 0, -1, 1.
        fromProcessorIndex.push_back (ranged != nullptr ? (int) entries.size() : -1);
        if (ranged != nullptr)
            entries.push_back ({ idFor (ranged->paramID), ranged, (int) entries.size() });
    }

    // Each copied entry carries its host place, so sorting the copy loses nothing.
    byId = entries;
    std::sort (byId.begin(), byId.end(), [] (const Entry& a, const Entry& b) { return a.id < b.id; });
    // Two IDs with one hash would make one of them unreachable; the tests hold the table to none.
    jassert (std::adjacent_find (byId.begin(), byId.end(),
                                 [] (const Entry& a, const Entry& b) { return a.id == b.id; }) == byId.end());
}

bool ParameterTable::info (uint32_t index, clap_param_info_t& out) const
{
    if (index >= count())
        return false;

    auto& p = *entries[index].parameter;
    const auto& range = p.getNormalisableRange();

    out = {};
    out.id = entries[index].id;
    out.flags = 0;
    if (isStepped (p))
        out.flags |= CLAP_PARAM_IS_STEPPED;
    if (isStepped (p) && ! p.getAllValueStrings().isEmpty())
        out.flags |= TAVRO_CLAP_PARAM_IS_ENUM;
    if (p.isAutomatable())
        out.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    out.cookie = nullptr;  // looked up by id: a host's cookie is never trusted as a pointer
    p.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (out.name, CLAP_NAME_SIZE);
    out.min_value = range.start;
    out.max_value = range.end;
    // JUCE keeps the default normalised, while the host expects it on the same scale as the two
    // limits.
    out.default_value = plain (p, p.getDefaultValue());
    return true;
}

juce::RangedAudioParameter* ParameterTable::find (clap_id id) const noexcept
{
    const int index = indexOf (id);
    return index >= 0 ? entries[(size_t) index].parameter : nullptr;
}

int ParameterTable::indexOf (clap_id id) const noexcept
{
    // The search stops at the first id not below the wanted one, which may be a larger id or the
    // end, hence the check that follows.
    const auto it =
        std::lower_bound (byId.begin(), byId.end(), id, [] (const Entry& e, clap_id v) { return e.id < v; });
    return it != byId.end() && it->id == id ? it->index : -1;
}

int ParameterTable::indexOfProcessorParameter (int processorIndex) const noexcept
{
    return processorIndex >= 0 && processorIndex < (int) fromProcessorIndex.size()
               ? fromProcessorIndex[(size_t) processorIndex]
               : -1;
}

std::optional<float> ParameterTable::normalised (const juce::RangedAudioParameter& p,
                                                 double plainValue) noexcept
{
    if (std::isnan (plainValue))
        return std::nullopt;

    const auto& range = p.getNormalisableRange();
    // Clamping comes before the cut: on a stepped range of 0 to 3, 2.9 becomes 2 and 7.5 becomes
    // 3. NaN would pass through the clamp, so it is turned away first.
    double v = std::clamp (plainValue, (double) range.start, (double) range.end);
    if (isStepped (p))
        v = std::trunc (v);
    return p.convertTo0to1 ((float) v);
}

double ParameterTable::plain (const juce::RangedAudioParameter& p, float normalisedValue) noexcept
{
    return (double) p.convertFrom0to1 (normalisedValue);
}

bool ParameterTable::valueToText (clap_id id, double plainValue, char* text, uint32_t size) const
{
    auto* p = find (id);
    // Going through the normalised value shows the text of what the parameter would really take,
    // clamped and cut.
    const auto value = p != nullptr ? normalised (*p, plainValue) : std::nullopt;
    if (! value || text == nullptr || size == 0)
        return false;

    const auto shown = p->getText (*value, (int) size - 1);
    shown.copyToUTF8 (text, size);
    return true;
}

bool ParameterTable::textToValue (clap_id id, const char* text, double& plainValue) const
{
    auto* p = find (id);
    if (p == nullptr || text == nullptr)
        return false;

    const auto typed = juce::String::fromUTF8 (text).trim();
    if (typed.isEmpty())
        return false;

    // A list (a choice, a switch) takes one of its own texts in any case, or a whole number of its
    // range; JUCE would read anything else as its first item.
    if (isStepped (*p))
    {
        const auto& range = p->getNormalisableRange();
        if (const int index = p->getAllValueStrings().indexOf (typed, true); index >= 0)
        {
            // The text's place counts from the start of the range: the third text of a range
            // starting at 0 gives 2.
            plainValue = range.start + index;
            return true;
        }
        const double number = typed.getDoubleValue();
        const bool whole =
            typed.containsOnly ("+-0123456789") && juce::exactlyEqual (number, std::trunc (number));
        // Written even when the answer is false, so the value means something only after a true
        // return.
        plainValue = number;
        return whole && number >= range.start && number <= range.end;
    }

    // JUCE reads the text as a normalised value; the clamp keeps an out-of-range entry at the
    // nearest end.
    plainValue = plain (*p, std::clamp (p->getValueForText (typed), 0.0f, 1.0f));
    return true;
}
}  // namespace clapformat
