#include "processor/PhaserProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "presets/Library.h"
#include "processor/StateText.h"

// The saved state is the parameter tree as XML (every PARAM with its raw value) inside JUCE's binary
// envelope: magic, length, single-line XML, zero byte. Beside the parameters it holds where they
// came from (the "preset" index of a factory preset, or a user preset's "userPreset" name and
// "userCategory") with a LOADED child, the values that preset left for the edited mark; and the
// A/B slots: "slot" is "B" while B is the one being edited, and a SLOT child holds the other one
// (its values, where they came from and its own LOADED), left out while it is the same as the
// active one. A state without them opens with B equal to A and A active.

namespace
{
const juce::Identifier userPresetProperty { "userPreset" }, userCategoryProperty { "userCategory" },
    activeSlotProperty { "slot" }, loadedType { "LOADED" }, slotType { "SLOT" };

// Plain values by ID of the parameters presets set, from normalised values of every parameter.
juce::ValueTree valuesTree (const juce::Identifier& type, const presets::Bank& bank,
                            const std::vector<float>& values)
{
    juce::ValueTree tree (type);
    for (auto* parameter : bank.parameters())
    {
        if (const auto i = (size_t) parameter->getParameterIndex(); i < values.size())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", parameter->paramID, nullptr);
            child.setProperty ("value", parameter->convertFrom0to1 (values[i]), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
    return tree;
}

void writeOrigin (juce::ValueTree& tree, const presets::Origin& origin, const presets::Bank& bank)
{
    if (origin.factory >= 0)
        tree.setProperty (presets::Bank::presetProperty, origin.factory, nullptr);
    else if (origin.isUser())
    {
        tree.setProperty (userPresetProperty, origin.name, nullptr);
        if (origin.category.isNotEmpty())
            tree.setProperty (userCategoryProperty, origin.category, nullptr);
    }

    if (! origin.loaded.empty())
        tree.appendChild (valuesTree (loadedType, bank, origin.loaded), nullptr);
}
}  // namespace

void PhaserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (bank.lock);

    // Never half a preset load: a program change on another thread (the audio thread, say) takes no
    // lock, so the copy is taken again if a load ran while it was made.
    juce::ValueTree state;
    for (int attempt = 0; attempt < 100 && ! state.isValid(); ++attempt)
    {
        const auto loads = bank.loadCount();
        if ((loads & 1u) == 0)
        {
            state = apvts.copyState();
            if (bank.loadCount() != loads)
                state = {};
        }
        if (! state.isValid())
            juce::Thread::yield();
    }
    if (! state.isValid())
        state = apvts.copyState();  // loads without end: take what there is

    writeOrigin (state, bank.origin(), bank);

    if (session.active() == 1)
        state.setProperty (activeSlotProperty, "B", nullptr);
    if (! session.otherIsLikeActive())
    {
        const auto other = session.other();
        auto slot = valuesTree (slotType, bank, other.values);
        writeOrigin (slot, other.origin, bank);
        state.appendChild (slot, nullptr);
    }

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

namespace
{
// Normalised values from the PARAMs of a tree, clamped to their ranges; a parameter the tree does
// not give a number for keeps its value in `values`.
std::vector<float> readValues (const juce::ValueTree& tree, const presets::Bank& bank,
                               std::vector<float> values)
{
    for (auto* parameter : bank.parameters())
    {
        const auto child = tree.getChildWithProperty ("id", parameter->paramID);
        const auto i = (size_t) parameter->getParameterIndex();
        if (! child.isValid() || i >= values.size())
            continue;

        const auto value = readNumber (child.getProperty ("value"));
        const auto& range = parameter->getNormalisableRange();
        if (std::isfinite (value))
            values[i] = parameter->convertTo0to1 (
                (float) juce::jlimit ((double) range.start, (double) range.end, value));
    }
    return values;
}

// Where a tree's settings came from, taken out of it. The program index is a plain number (one
// beyond the list is kept, and reports program 0); a user preset's name only counts if it could
// name a file in the presets folder.
presets::Origin takeOrigin (juce::ValueTree& tree, const presets::Bank& bank,
                            const std::vector<float>& defaults)
{
    presets::Origin origin;
    if (tree.hasProperty (presets::Bank::presetProperty))
    {
        const auto index = readNumber (tree.getProperty (presets::Bank::presetProperty));
        if (index >= 0.0 && index < 1.0e6)
            origin.factory = (int) index;
    }
    else
    {
        const auto name = tree.getProperty (userPresetProperty).toString();
        const auto category = tree.getProperty (userCategoryProperty).toString();
        if (presets::Library::whyNotAName (name).isEmpty() &&
            presets::Library::whyNotAName (category, true).isEmpty())
        {
            origin.name = name;
            origin.category = category;
        }
    }

    if (const auto loaded = tree.getChildWithName (loadedType);
        loaded.isValid() && (origin.factory >= 0 || origin.isUser()))
        origin.loaded = readValues (loaded, bank, defaults);

    for (const auto& property : { presets::Bank::presetProperty, userPresetProperty, userCategoryProperty })
        tree.removeProperty (property, nullptr);
    for (auto child = tree.getChildWithName (loadedType); child.isValid();
         child = tree.getChildWithName (loadedType))
        tree.removeChild (child, nullptr);
    return origin;
}
}  // namespace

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

    // Where the settings came from and the A/B slots: the bank and the session keep them from here
    // on, the tree keeps parameters. A slot's values and snapshot are read as a preset is: what it
    // does not give takes the default.
    std::vector<float> defaults;
    for (auto* parameter : getParameters())
        defaults.push_back (parameter->getDefaultValue());

    const auto origin = takeOrigin (restored, bank, defaults);
    const int activeSlot = restored.getProperty (activeSlotProperty).toString() == "B" ? 1 : 0;
    restored.removeProperty (activeSlotProperty, nullptr);

    std::optional<EditSession::Sound> otherSlot;
    if (auto slot = restored.getChildWithName (slotType); slot.isValid())
    {
        otherSlot =
            EditSession::Sound { readValues (slot, bank, defaults), takeOrigin (slot, bank, defaults) };
        while ((slot = restored.getChildWithName (slotType)).isValid())
            restored.removeChild (slot, nullptr);
    }

    // A parameter the blob does not mention keeps its current value (the tree would otherwise give
    // it a fresh child and, with it, its default). Quality and key are the exceptions: a blob
    // without them was saved before they existed, so it plays at Standard, without a key.
    for (int i = 0; i < params::count; ++i)
    {
        if (! restored.getChildWithProperty ("id", params::kIds[i]).isValid())
        {
            const bool newer = i == params::quality || i == params::key;
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", params::kIds[i], nullptr);
            child.setProperty ("value", newer ? rawDefaults[i] : raw ((params::Index) i), nullptr);
            restored.appendChild (child, nullptr);
        }
    }

    // Gestures in the panel take no snapshot while this holds the bank's lock (see EditSession).
    const EditSession::Restoring restoring (session);
    const juce::ScopedLock sl (bank.lock);

    const auto& parameters = getParameters();
    std::vector<float> before;
    before.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        before.push_back (parameter->getValue());

    apvts.replaceState (restored);
    bank.setOrigin (origin);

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

    session.restoreSlots (activeSlot, std::move (otherSlot));
    stateRestored = true;
}
