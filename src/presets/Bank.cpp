#include "presets/Bank.h"

namespace presets
{

Bank::Bank (juce::AudioProcessorValueTreeState& t, std::vector<Preset> presets)
    : tree (t)
    , presetList (std::move (presets))
{
}

void Bank::setAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // Notify even when the value does not change, so host and listeners always hear the load.
    parameter.beginChangeGesture();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    parameter.endChangeGesture();
}

void Bank::load (int index)
{
    if ((unsigned) index >= (unsigned) presetList.size())
        return;

    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExempt (ranged->paramID))
                setAsGesture (*ranged, ranged->getDefaultValue());

    for (const auto& setting : presetList[(size_t) index].values)
        if (auto* parameter = tree.getParameter (setting.id))
            setAsGesture (*parameter, parameter->convertTo0to1 (setting.value));

    tree.state.setProperty (presetProperty, index, nullptr);
    loadedValues = values();
}

std::vector<float> Bank::values() const
{
    std::vector<float> result;

    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExempt (ranged->paramID))
                result.push_back (ranged->getValue());

    return result;
}

int Bank::current() const
{
    return (int) tree.state.getProperty (presetProperty, -1);
}

} // namespace presets
