#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

#if JUCE_PLUGINHOST_VST3
#include "host/PluginHost.h"
#endif

// Our saved state inside what a host keeps of it: JUCE's VST3 host keeps the component's state as
// base64 in an XML document of its own (our state first, then the wrapper's private data); an LV2
// host keeps a Turtle description whose StateString literal is our state in JUCE's base64. These
// read our XML out of a host's blob and put another in its place, as a project file would hold it.
namespace hoststate
{
namespace detail
{
// Where our base64 text sits in a Turtle state: the literal after the StateString key.
inline juce::Range<int> literalIn (const juce::String& turtle)
{
    const int key = turtle.indexOf ("StateString");
    const int start = key < 0 ? -1 : turtle.indexOfChar (key, '"');
    const int end = start < 0 ? -1 : turtle.indexOfChar (start + 1, '"');
    return end < 0 ? juce::Range<int>() : juce::Range<int> (start + 1, end);
}

// Our envelope at the start of a component state, and what follows it.
inline std::unique_ptr<juce::XmlElement> envelope (const juce::MemoryBlock& data,
                                                   juce::MemoryBlock* rest = nullptr)
{
    if (data.getSize() < 8)
        return {};
    const auto length =
        (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data.getData(), 4));
    if (8 + length > data.getSize())
        return {};
    if (rest != nullptr)
        *rest = juce::MemoryBlock (juce::addBytesToPointer (data.getData(), 8 + length),
                                   data.getSize() - 8 - length);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) (8 + length));
}
}  // namespace detail

// The IDs of the parameters a preset sets, as the plug-in itself lists them: the PARAMs of the
// LOADED child in a state saved after a program change (empty if there is none).
inline juce::StringArray presetIds (const juce::XmlElement& stateAfterAProgramChange)
{
    juce::StringArray ids;
    if (const auto* loaded = stateAfterAProgramChange.getChildByName ("LOADED"))
        for (const auto* param : loaded->getChildWithTagNameIterator ("PARAM"))
            ids.add (param->getStringAttribute ("id"));
    return ids;
}

// Our envelope's XML in a component state, and the component state with `state` in its place.
inline std::unique_ptr<juce::XmlElement> inComponent (const juce::MemoryBlock& component)
{
    return detail::envelope (component);
}

inline juce::MemoryBlock withInComponent (const juce::MemoryBlock& component, const juce::XmlElement& state)
{
    juce::MemoryBlock rest, result;
    detail::envelope (component, &rest);
    juce::AudioProcessor::copyXmlToBinary (state, result);
    result.append (rest.getData(), rest.getSize());
    return result;
}

// The same in a Turtle state, as LV2 hosts keep it.
inline std::unique_ptr<juce::XmlElement> inTurtle (const juce::String& turtle)
{
    const auto literal = detail::literalIn (turtle);
    juce::MemoryBlock component;
    if (literal.isEmpty() ||
        ! component.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd())))
        return {};
    return detail::envelope (component);
}

inline juce::String withInTurtle (const juce::String& turtle, const juce::XmlElement& state)
{
    const auto literal = detail::literalIn (turtle);
    juce::MemoryBlock component;
    component.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd()));
    return turtle.replaceSection (literal.getStart(), literal.getLength(),
                                  withInComponent (component, state).toBase64Encoding());
}

#if JUCE_PLUGINHOST_VST3
// Our state's XML in the blob of one of JUCE's hosts; null if it is not there.
inline std::unique_ptr<juce::XmlElement> ours (host::Format format, const juce::MemoryBlock& blob)
{
    if (format == host::Format::lv2)
        return inTurtle (blob.toString());

    const auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    const auto* element = document != nullptr ? document->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock component;
    if (element == nullptr || ! component.fromBase64Encoding (element->getAllSubText()))
        return {};
    return inComponent (component);
}

// The IDs of the parameters a preset sets, from a state the plug-in saves after a program change.
inline juce::StringArray presetIds (host::PluginHost& pluginHost, host::Format format)
{
    auto instance = pluginHost.load (format);
    instance->setCurrentProgram (1);
    juce::MemoryBlock blob;
    instance->getStateInformation (blob);
    const auto state = ours (format, blob);
    return state != nullptr ? presetIds (*state) : juce::StringArray();
}

// The host's blob with `state` in place of ours.
inline juce::MemoryBlock withOurs (host::Format format, const juce::MemoryBlock& blob,
                                   const juce::XmlElement& state)
{
    juce::MemoryBlock result;
    if (format == host::Format::lv2)
    {
        const auto text = withInTurtle (blob.toString(), state);
        result.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return result;
    }

    auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* element = document->getChildByName ("IComponent");
    juce::MemoryBlock component;
    component.fromBase64Encoding (element->getAllSubText());
    element->deleteAllChildElements();
    element->addTextElement (withInComponent (component, state).toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*document, result);
    return result;
}
#endif

// A project saved while B was being edited, as the plug-in writes it: B's state in place, marked
// "slot" B, and A's settings (the parameters a preset sets, `presetIds`: the listening switches,
// quality and the key belong to the instance) in a SLOT beside them. The host cannot press the
// panel's keys, so a test writes it.
inline juce::XmlElement editingB (const juce::XmlElement& a, const juce::XmlElement& b,
                                  const juce::StringArray& presetIds)
{
    juce::XmlElement project (b);
    project.deleteAllChildElementsWithTagName ("SLOT");  // what B's instance held beside it
    project.setAttribute ("slot", "B");
    auto* slot = project.createNewChildElement ("SLOT");
    if (a.hasAttribute ("preset"))
        slot->setAttribute ("preset", a.getStringAttribute ("preset"));
    for (const auto* child : a.getChildIterator())
        if (child->hasTagName ("LOADED") ||
            (child->hasTagName ("PARAM") && presetIds.contains (child->getStringAttribute ("id"))))
            slot->addChildElement (new juce::XmlElement (*child));
    return project;
}

// The value of a parameter among an element's PARAM children; NaN if it has none.
inline double valueIn (const juce::XmlElement& element, const char* id)
{
    for (const auto* param : element.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");
    return std::nan ("");
}
}  // namespace hoststate
