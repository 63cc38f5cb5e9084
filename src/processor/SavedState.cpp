#include "processor/SavedState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "presets/Library.h"
#include "state/StateText.h"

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

juce::ValueTree savedstate::parametersBetweenLoads (Parameters& parameters, const presets::Bank& bank)
{
    // Never half a preset load: a program change on another thread (the audio thread, say) takes no
    // lock, so the copy is taken again if a load ran while it was made.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto loads = bank.loadCount();
        if ((loads & 1u) == 0)
        {
            auto tree = parameters.copyState();
            if (bank.loadCount() == loads)
                return tree;
        }
        juce::Thread::yield();
    }
    return parameters.copyState();  // loads without end: take what there is
}

juce::ValueTree savedstate::write (juce::ValueTree state, const presets::Origin& origin, int activeSlot,
                                   const std::optional<EditSession::Sound>& otherSlot, const presets::Bank& bank)
{
    writeOrigin (state, origin, bank);

    if (activeSlot == 1)
        state.setProperty (activeSlotProperty, "B", nullptr);
    if (otherSlot.has_value())
    {
        auto slot = valuesTree (slotType, bank, otherSlot->values);
        writeOrigin (slot, otherSlot->origin, bank);
        state.appendChild (slot, nullptr);
    }
    return state;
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

std::optional<savedstate::Contents> savedstate::read (const void* data, int sizeInBytes, const Parameters& parameters,
                                                     const presets::Bank& bank)
{
    const auto xml = readEnvelope (data, sizeInBytes);
    const auto& type = Parameters::stateType;

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return std::nullopt;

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
        auto* parameter = parameters.find (child.getProperty ("id").toString());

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
    for (int i = 0; i < params::count; ++i)
        defaults.push_back (parameters[(params::Index) i].getDefaultValue());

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
    // it a fresh child and, with it, its default). One that came after the first parameter set is
    // the exception: a blob without it may have been saved before it existed, so it takes its
    // default (Standard quality, no key).
    for (int i = 0; i < params::count; ++i)
    {
        const auto index = (params::Index) i;
        if (! restored.getChildWithProperty ("id", params::id (index)).isValid())
        {
            const bool newer = params::row (index).since > params::kFirstSet;
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", params::id (index), nullptr);
            child.setProperty ("value", newer ? parameters.defaultOf (index) : parameters.plain (index), nullptr);
            restored.appendChild (child, nullptr);
        }
    }

    return Contents { restored, origin, activeSlot, std::move (otherSlot) };
}
