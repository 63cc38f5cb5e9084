// Saved states from a damaged or hostile project, as a host hands them to the built plug-in: the
// LV2's state string (a byte count, a dot, then JUCE's base64) inside the Turtle an LV2 host keeps,
// and the VST3 component's state (ours, then the wrapper's private data and its footer) inside the
// document JUCE's VST3 host keeps. Each must be ignored: the host lives, every setting stays as it
// was, and the instance plays and saves the same state as before.

#include <gtest/gtest.h>

#include <functional>

#include "host/HostState.h"
#include "host/PluginHost.h"

using host::Format;

namespace
{
// The blob with its LV2 state string or its VST3 component state replaced by what `make` gives.
using Make = std::function<juce::MemoryBlock (const juce::MemoryBlock& original)>;

juce::MemoryBlock text (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

juce::MemoryBlock withReplaced (Format format, const juce::MemoryBlock& blob, const Make& make)
{
    if (format == Format::lv2)
    {
        const auto turtle = blob.toString();
        const int key = turtle.indexOf ("StateString");
        const int start = turtle.indexOfChar (key, '"') + 1;
        const int end = turtle.indexOfChar (start, '"');
        const auto literal = turtle.substring (start, end);
        const auto replaced = make (text (literal)).toString();
        return text (turtle.replaceSection (start, end - start, replaced));
    }

    auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* element = document->getChildByName ("IComponent");
    juce::MemoryBlock component;
    component.fromBase64Encoding (element->getAllSubText());
    element->deleteAllChildElements();
    element->addTextElement (make (component).toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*document, result);
    return result;
}

// The VST3 component state with the eight bytes before the private data's identifier (its size)
// set to `size`.
juce::MemoryBlock withFooterSize (const juce::MemoryBlock& component, juce::uint64 size)
{
    constexpr size_t identifier = 15;  // "JUCEPrivateData"
    auto result = component;
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
    result.copyFrom (&littleEndian, (int) (result.getSize() - identifier - sizeof (size)), sizeof (size));
    return result;
}

struct Row
{
    Format format;
    const char* what;
    Make make;
};

std::vector<Row> rows()
{
    const auto count = [] (const juce::MemoryBlock& s)
    { return s.toString().upToFirstOccurrenceOf (".", false, false); };
    const auto characters = [] (const juce::MemoryBlock& s)
    { return s.toString().fromFirstOccurrenceOf (".", false, false); };

    return {
        // The LV2 state string: a count the text cannot back made JUCE allocate what it says.
        { Format::lv2, "a negative count", [=] (auto& s) { return text ("-1." + characters (s)); } },
        { Format::lv2, "a count that wraps an int to -1",
          [=] (auto& s) { return text ("4294967295." + characters (s)); } },
        { Format::lv2, "a count beyond 64 bits",
          [=] (auto&) { return text ("99999999999999999999999.AAAA"); } },
        { Format::lv2, "2 GB claimed by four characters", [=] (auto&) { return text ("2147483647.AAAA"); } },
        { Format::lv2, "twice the bytes the text holds",
          [=] (auto& s)
          { return text (juce::String (count (s).getIntValue() * 2) + "." + characters (s)); } },
        { Format::lv2, "the text cut in half",
          [=] (auto& s) { return text (s.toString().substring (0, (int) s.getSize() / 2)); } },
        { Format::lv2, "a count with a sign", [=] (auto& s) { return text ("+" + s.toString()); } },
        { Format::lv2, "fewer bytes than the text holds",
          [=] (auto& s) { return text ("100." + characters (s)); } },
        { Format::lv2, "no count", [=] (auto& s) { return text ("." + characters (s)); } },
        { Format::lv2, "no dot", [=] (auto& s) { return text (characters (s)); } },
        { Format::lv2, "nothing", [=] (auto&) { return juce::MemoryBlock(); } },

        // The VST3 component state: the private data's size came from the blob unchecked.
        { Format::vst3, "a private-data size of 2^64 - 1",
          [] (auto& c) { return withFooterSize (c, ~juce::uint64 {}); } },
        { Format::vst3, "a private-data size that wraps to just past the blob",
          [] (auto& c) { return withFooterSize (c, juce::uint64 {} - 1031); } },
        { Format::vst3, "a private-data size as large as the blob",
          [] (auto& c) { return withFooterSize (c, c.getSize()); } },
        { Format::vst3, "a footer alone, with no room for its leading zero",
          [] (auto&)
          {
              juce::MemoryOutputStream out;
              out.writeInt64 (0);
              out << "JUCEPrivateData";
              return out.getMemoryBlock();
          } },
    };
}

class HostileState : public testing::TestWithParam<Format>
{
protected:
    host::PluginHost pluginHost;
};

TEST_P (HostileState, IsIgnoredAndTheInstancePlaysAndSavesAsBefore)
{
    auto instance = pluginHost.load (GetParam(), 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);
    const auto parameters = host::ownParameters (*instance);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto play = [&]
    {
        for (int i = 0; i < 256; ++i)
            block.setSample (i % 2, i, std::sin ((float) i * 0.1f) * 0.5f);
        instance->processBlock (block, midi);
    };
    const auto settle = [&] (int step)
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost ((float) ((i * step) % 10) / 10.0f);
        play();
        juce::MemoryBlock blob;
        instance->getStateInformation (blob);
        return blob;
    };

    // The hostile blobs are made from another state than the one in place, so that one restored
    // by mistake shows.
    const auto other = settle (7);
    const auto saved = settle (3);

    // The values as the host reads them back from the plug-in after a restore (a VST3 host then
    // takes every value from the plug-in: choices at their steps).
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    play();
    const auto ours = hoststate::ours (GetParam(), saved);
    ASSERT_NE (ours, nullptr);
    std::vector<float> values;
    for (auto* p : parameters)
        values.push_back (p->getValue());

    int tried = 0;
    for (const auto& row : rows())
    {
        if (row.format != GetParam())
            continue;
        ++tried;

        const auto hostile = withReplaced (GetParam(), other, row.make);
        instance->setStateInformation (hostile.getData(), (int) hostile.getSize());
        play();

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), values[(size_t) i])
                << row.what << ": " << parameters[i]->getName (100);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::isfinite (block.getMagnitude (ch, 0, 256))) << row.what;

        juce::MemoryBlock again;
        instance->getStateInformation (again);
        const auto after = hoststate::ours (GetParam(), again);
        ASSERT_NE (after, nullptr) << row.what;
        EXPECT_TRUE (after->isEquivalentTo (ours.get(), false)) << row.what;
    }
    EXPECT_GE (tried, 4);

    // The same way in, the other state intact is restored: what the rows left alone was reached.
    const auto intact = withReplaced (GetParam(), other, [] (const juce::MemoryBlock& b) { return b; });
    instance->setStateInformation (intact.getData(), (int) intact.getSize());
    play();
    juce::MemoryBlock restored;
    instance->getStateInformation (restored);
    const auto back = hoststate::ours (GetParam(), restored);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (hoststate::ours (GetParam(), other).get(), false));
    EXPECT_FALSE (back->isEquivalentTo (ours.get(), false));
}

INSTANTIATE_TEST_SUITE_P (Built, HostileState, testing::Values (Format::lv2, Format::vst3),
                          [] (const auto& info) { return std::string (host::name (info.param)); });
}  // namespace
