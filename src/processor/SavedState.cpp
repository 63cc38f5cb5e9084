#include "processor/PhaserProcessor.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "processor/StateText.h"

// The saved state is the parameter tree as XML (every PARAM with its raw value, plus the "preset"
// property of the bank) inside JUCE's binary envelope: magic, length, single-line XML, zero byte.

void PhaserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (bank.lock);  // never half a preset load

    // The program index as the bank has it: a load on a host thread reaches the tree a moment later.
    auto state = apvts.copyState();
    if (bank.current() >= 0)
        state.setProperty (presets::Bank::presetProperty, bank.current(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
// Reads the envelope the way getXmlFromBinary does (the magic, the length field, no byte beyond the
// given size, the text up to its zero byte) and its text through the checked reader. Anything
// unreadable comes back as null.
std::unique_ptr<juce::XmlElement> readEnvelope (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;  // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto lengthField = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (lengthField <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto* end = text + std::min (sizeInBytes - 8, lengthField);
    const std::string_view xml (text, (size_t) (std::find (text, end, '\0') - text));

    return statetext::readXml (xml);
}

double readNumber (const juce::var& value)
{
    const auto text = value.toString();
    return statetext::readNumber ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

// The element's attributes as properties and its elements as children, one property per name (the
// last, if a name repeats). ValueTree::fromXml would keep every copy of a repeated attribute, give
// the parameter the first and save the last. It recurses, over a tree the reader kept shallow.
void copyInto (juce::ValueTree& tree, const juce::XmlElement& xml)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

    for (const auto* element : xml.getChildIterator())
    {
        if (element->isTextElement())
            continue;

        juce::ValueTree child (element->getTagName());
        copyInto (child, *element);
        tree.appendChild (child, nullptr);
    }
}
} // namespace

void PhaserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readEnvelope (data, sizeInBytes);
    const auto type = apvts.state.getType();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return;

    // Rebuild the root under our own type, so a blob whose tag differs only in letter case does not
    // change the tag we write from then on.
    juce::ValueTree restored (type);
    copyInto (restored, *xml);

    // Every value a parameter will read is made a plain number here. One that is not finite ("nan",
    // "inf") would pass straight into the parameter: it reads as no value at all, which gives the
    // parameter its default. One outside the parameter's range is clamped here, not only by the
    // parameter, so that the next save says what plays.
    for (auto child : restored)
    {
        auto* parameter = apvts.getParameter (child.getProperty ("id").toString());

        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;

        const auto value = readNumber (child.getProperty ("value"));
        const auto& range = parameter->getNormalisableRange();

        if (std::isfinite (value))
            child.setProperty ("value", juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }

    // The program index, likewise a plain number (one beyond the list is kept, and reports program 0).
    if (restored.hasProperty (presets::Bank::presetProperty))
    {
        const auto index = readNumber (restored.getProperty (presets::Bank::presetProperty));

        if (std::abs (index) < 1.0e6)
            restored.setProperty (presets::Bank::presetProperty, (int) index, nullptr);
        else
            restored.removeProperty (presets::Bank::presetProperty, nullptr);
    }

    // A parameter the blob does not mention keeps its current value (the tree would otherwise give
    // it a fresh child and, with it, its default). Quality is the exception: a blob without it was
    // saved before there was a choice, so it plays at Standard.
    for (int i = 0; i < params::count; ++i)
    {
        if (! restored.getChildWithProperty ("id", params::kIds[i]).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", params::kIds[i], nullptr);
            child.setProperty ("value", i == params::quality ? rawDefaults[i] : raw ((params::Index) i),
                               nullptr);
            restored.appendChild (child, nullptr);
        }
    }

    const juce::ScopedLock sl (bank.lock);

    const auto& parameters = getParameters();
    std::vector<float> before;
    before.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        before.push_back (parameter->getValue());

    apvts.replaceState (restored);

    // The tree leaves alone a parameter whose value already rounds to the restored one: a toggle a
    // host left at 0.47 would go on reporting 0.47 although it plays off, and a host that sent a
    // value between a choice's steps would go on showing it. Every parameter reports exactly the
    // value it plays, and hosts hear of it. An LV2 host learns values only this way and may hold
    // one the plug-in never played (between a choice's steps), so it hears of every parameter. A
    // VST3 host reads every value back from the edit controller after a restore, so it hears only
    // of those that moved: Ardour echoes each value it is told back through its normalised float,
    // which would nudge an unchanged skewed parameter by a rounding step.
    const bool announceAll = wrapperType != wrapperType_VST3;
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
        {
            const auto exact = ranged->convertTo0to1 (apvts.getRawParameterValue (ranged->paramID)->load());

            if (! juce::exactlyEqual (ranged->getValue(), exact))
                ranged->setValue (exact);

            if (announceAll || ! juce::exactlyEqual (ranged->getValue(), before[(size_t) i]))
                ranged->sendValueChangedMessageToListeners (ranged->getValue());
        }
    }

    stateRestored = true;
}
