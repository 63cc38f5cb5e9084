/*
 * Creates the JUCE parameters from the table and keeps their plain values both in per-parameter
 * slots and in a ValueTree that is saved and restored. A parameter change writes only its slot and
 * a changed flag, on whichever thread it arrives; flush later carries flagged values into the
 * tree. The public tree operations take treeLock, while connect and flush take no lock themselves
 * and rely on their caller. copyState flushes before copying, and replaceState sets the parameters
 * before it connects the new tree.
 */
#include "processor/Parameters.h"

#include <algorithm>
#include <cstring>

#include "parameters/ValueText.h"

namespace
{
// The JUCE parameter for a row of the table.
std::unique_ptr<juce::RangedAudioParameter> make (params::Index index)
{
    using namespace juce;
    const auto& row = params::row (index);
    const ParameterID id { row.id, 1 };

    switch (row.kind)
    {
        case params::Kind::choice:
        {
            StringArray items;
            for (const auto& choice : row.choices)
                items.add (choice.name);
            // For a choice, the table's default is the index of an item.
            return std::make_unique<AudioParameterChoice> (
                id, row.name, items, (int) row.defaultValue,
                AudioParameterChoiceAttributes().withAutomatable (row.automatable));
        }
        case params::Kind::toggle:
            return std::make_unique<AudioParameterBool> (
                id, row.name, row.defaultValue > 0.5f, AudioParameterBoolAttributes().withAutomatable (row.automatable));
        // Numbers leave the switch and are built below.
        case params::Kind::number:
            break;
    }

    // Both functions capture the index by value, as they outlive this call. Text that fromText
    // can't read falls back to the number it starts with, or 0 if there is none.
    const auto attributes =
        AudioParameterFloatAttributes()
            .withLabel (row.unit)
            .withAutomatable (row.automatable)
            .withStringFromValueFunction ([index] (float value, int) { return params::toText (index, value); })
            .withValueFromStringFunction ([index] (const String& text)
                                          { return params::fromText (index, text).value_or (text.getFloatValue()); });
    return std::make_unique<AudioParameterFloat> (
        id, row.name, NormalisableRange<float> (row.min, row.max, row.step, row.skew), row.defaultValue, attributes);
}

// A plain value as the tree holds it.
float plainOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    // The parameter's own conversion also snaps to the step, unlike the one used for the defaults.
    return parameter.convertFrom0to1 (normalised);
}
} // namespace

Parameters::Parameters (juce::AudioProcessor& processor)
{
    for (int i = 0; i < params::count; ++i)
    {
        auto parameter = make ((params::Index) i);
        parameters[(size_t) i] = parameter.get();
        // Not snapped to the step: a skewed default reads back as it was given.
        defaults[(size_t) i] = parameter->getNormalisableRange().convertFrom0to1 (parameter->getDefaultValue());
        values[(size_t) i] = defaults[(size_t) i];
        // Flagged from the start, so that the flush in connect writes every default into the new
        // tree.
        changed[(size_t) i] = true;
        parameter->addListener (this);
        // The processor owns the parameter from here on; the pointer kept above is only borrowed.
        // Adding in table order makes the host's index equal params::Index, which
        // parameterValueChanged relies on.
        processor.addParameter (parameter.release());
    }
    connect();
}

Parameters::~Parameters()
{
    // The parameters must still be alive here, so this object has to go before the processor
    // deletes them.
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

juce::RangedAudioParameter* Parameters::find (const juce::String& id) const
{
    const auto index = params::find (id.toRawUTF8());
    return index ? parameters[*index] : nullptr;
}

params::Values Parameters::snapshot() const
{
    params::Values result;
    // Values are read one by one, so changes arriving meanwhile from another thread may show only
    // in part.
    for (int i = 0; i < params::count; ++i)
        result[(size_t) i] = plain ((params::Index) i);
    return result;
}

// What a host, the panel or a preset set: from whichever thread set it. A change within a float's
// rounding of the last is none.
void Parameters::parameterValueChanged (int index, float)
{
    if (index < 0 || index >= params::count)
        return;

    const auto& parameter = *parameters[(size_t) index];
    const float value = plainOf (parameter, parameter.getValue());
    auto& stored = values[(size_t) index];

    // The first notification always passes, even when it equals the default.
    if (announced[(size_t) index] && juce::approximatelyEqual (stored.load(), value))
        return;

    // The value goes in before its flag is raised. flush clears the flag before reading the value,
    // so a change landing in between is either read at once or left flagged for the next flush.
    stored = value;
    announced[(size_t) index] = true;
    changed[(size_t) index] = true;
}

void Parameters::connect()
{
    // Old handles are dropped first, or a parameter could go on writing into a tree that has been
    // replaced.
    for (auto& child : children)
        child = {};

    // By id: a PARAM the tree holds twice is the last one.
    for (auto child : state)
        if (child.hasType (paramType))
            if (const auto index = params::find (child.getProperty (idProperty).toString().toRawUTF8()))
                children[*index] = child;

    // A new tree lists the parameters by id, as it always has.
    std::array<int, params::count> byId;
    for (int i = 0; i < params::count; ++i)
        byId[(size_t) i] = i;
    std::sort (byId.begin(), byId.end(),
               [] (int a, int b) { return std::strcmp (params::kRows[a].id, params::kRows[b].id) < 0; });

    for (const int i : byId)
    {
        // Only missing parameters are appended; those the tree already holds keep their places.
        if (! children[(size_t) i].isValid())
        {
            children[(size_t) i] = juce::ValueTree (paramType);
            children[(size_t) i].setProperty (idProperty, params::kRows[i].id, nullptr);
            state.appendChild (children[(size_t) i], nullptr);
        }
    }
    flush();
}

void Parameters::flush()
{
    for (int i = 0; i < params::count; ++i)
    {
        if (! changed[(size_t) i].exchange (false))
            continue;

        auto& child = children[(size_t) i];
        const float value = values[(size_t) i].load();
        const auto* held = child.getPropertyPointer (valueProperty);
        // A value equal within rounding is left as it is, so a loaded number isn't rewritten for
        // nothing.
        if (held == nullptr || ! juce::approximatelyEqual ((float) *held, value))
            child.setProperty (valueProperty, value, nullptr);
    }
}

juce::ValueTree Parameters::copyState()
{
    const juce::ScopedLock sl (treeLock);
    // Without this, changes made since the last flush would be missing from the copy.
    flush();
    return state.createCopy();
}

void Parameters::replaceState (const juce::ValueTree& tree)
{
    const juce::ScopedLock sl (treeLock);
    // This shares the caller's tree rather than copying it, so later flushes write into that same
    // tree.
    state = tree;

    // Each PARAM in the tree's order sets its parameter, as a host would, unless it holds that value
    // within a float's rounding already.
    for (auto child : state)
    {
        if (! child.hasType (paramType))
            continue;
        if (const auto index = params::find (child.getProperty (idProperty).toString().toRawUTF8()))
        {
            auto& parameter = *parameters[*index];
            // A PARAM without a value stands for the parameter's default.
            const float value = child.getProperty (valueProperty, defaults[*index]);
            // The listener updates the slot during this call, so if an ID occurs twice the later
            // one wins, as in connect.
            if (! juce::approximatelyEqual (value, values[*index].load()))
                parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        }
    }
    // Connecting comes last: its flush would otherwise write older pending values over the ones
    // being loaded. It also writes back what snapping changed, such as 12.34 becoming 12.3 with a
    // step of 0.1.
    connect();
}

juce::var Parameters::property (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (treeLock);
    return state.getProperty (name);
}

void Parameters::setProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock sl (treeLock);
    // Such properties sit on the same tree as the parameters, so copyState includes them and
    // replaceState swaps them out.
    state.setProperty (name, value, nullptr);
}
