#include "presets/Bank.h"

namespace presets
{

Bank::Bank (juce::AudioProcessorValueTreeState& t, std::vector<Preset> presets)
    : tree (t)
    , presetList (std::move (presets))
{
    tree.state.addListener (this);
    readCurrent();
}

Bank::~Bank()
{
    cancelPendingUpdate();
    tree.state.removeListener (this);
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

    const juce::ScopedLock sl (lock);

    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExempt (ranged->paramID))
                setAsGesture (*ranged, ranged->getDefaultValue());

    for (const auto& setting : presetList[(size_t) index].values)
        if (auto* parameter = tree.getParameter (setting.id))
            setAsGesture (*parameter, parameter->convertTo0to1 (setting.value));

    currentIndex = index;
    loadedValues = values();

    // The tree is the message thread's: the parameter tree's timer writes into it there. A load on
    // another thread (a host's program change) leaves the property to the message thread, and the
    // saved state takes the index from currentIndex meanwhile.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        writeCurrent();
    else
        triggerAsyncUpdate();
}

void Bank::writeCurrent() { tree.state.setProperty (presetProperty, current(), nullptr); }

void Bank::handleAsyncUpdate()
{
    const juce::ScopedLock sl (lock);  // a state restore on the host's thread replaces the tree
    if (current() >= 0)
        writeCurrent();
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

bool Bank::differsFromLoad (float tolerance) const
{
    if (current() < 0)
        return false;

    const auto now = values();
    const juce::ScopedLock sl (lock);

    for (size_t i = 0; i < std::min (now.size(), loadedValues.size()); ++i)
        if (std::abs (now[i] - loadedValues[i]) > tolerance)
            return true;
    return false;
}

// The tree's "preset" property is the truth; the atomic follows it on whichever thread changes it.
void Bank::readCurrent() { currentIndex = (int) tree.state.getProperty (presetProperty, -1); }

void Bank::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (property == presetProperty && changed == tree.state)
        readCurrent();
}

void Bank::valueTreeRedirected (juce::ValueTree&) { readCurrent(); }

} // namespace presets
