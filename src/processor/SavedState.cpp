#include "processor/PhaserProcessor.h"

#include <cmath>

// The saved state is the parameter tree as XML (every PARAM with its raw value, plus the "preset"
// property of the bank) inside JUCE's binary envelope: magic, length, single-line XML, zero byte.

void PhaserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (bank.lock);  // never half a preset load

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PhaserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // getXmlFromBinary checks the size, the magic number and the length field, and reads no byte
    // beyond sizeInBytes; anything it cannot parse comes back as null and is ignored.
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    const auto type = apvts.state.getType();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return;

    // Rebuild the root under our own type, so a blob whose tag differs only in letter case does not
    // change the tag we write from then on.
    juce::ValueTree restored (type);
    restored.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // A value that is not a finite number ("nan", "inf") would pass straight into the parameter:
    // it reads as no value at all, which gives the parameter its default.
    for (auto child : restored)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    // A parameter the blob does not mention keeps its current value (the tree would otherwise give
    // it a fresh child and, with it, its default).
    for (int i = 0; i < params::count; ++i)
    {
        if (! restored.getChildWithProperty ("id", params::kIds[i]).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", params::kIds[i], nullptr);
            child.setProperty ("value", raw ((params::Index) i), nullptr);
            restored.appendChild (child, nullptr);
        }
    }

    const juce::ScopedLock sl (bank.lock);
    apvts.replaceState (restored);
}
