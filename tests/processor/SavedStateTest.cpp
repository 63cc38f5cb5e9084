/*
 * Checks what the plugin writes as its saved state and what it does with data handed back to it,
 * from its own blobs to damaged and oversized ones. Most tests take the XML of a processor with
 * known values, alter it as text, wrap it in a binary envelope again and restore it into a second
 * processor that holds different values. The result shows whether the data was applied, partly
 * applied or refused. Refusal is checked by comparing the whole saved text before and after.
 * Binary files in the test data folder add blobs that must keep behaving the same way.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/Harness.h"
#include "support/ParameterTable.h"
#include "state/StateText.h"

namespace
{
// The envelope around an XML text: magic "VC2!", a little-endian length, the text, a zero byte.
// lengthField < 0 writes the true length.
std::vector<char> envelopeOfBytes (const std::string& text, juce::int64 lengthField = -1)
{
    // A caller can give a false length to test how the reader copes; the text itself is written in
    // full either way.
    const auto length = (juce::uint32) (lengthField < 0 ? (juce::int64) text.size() : lengthField);
    std::vector<char> blob = { 'V', 'C', '2', '!' };
    // Lowest byte first: a length of 300, or 0x12c, is written as 2c 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((char) ((length >> shift) & 0xff));
    blob.insert (blob.end(), text.begin(), text.end());
    // The closing zero is not counted in the length, so an honest blob is the text plus 9 bytes: 4
    // of magic, 4 of length and this one.
    blob.push_back (0);
    return blob;
}

// For text that is a proper string. Bytes that are not UTF-8 go straight to envelopeOfBytes, so
// that no juce::String conversion can touch them.
std::vector<char> envelope (const juce::String& xml, juce::int64 lengthField = -1)
{
    return envelopeOfBytes (xml.toStdString(), lengthField);
}

// A file that cannot be read leaves the block empty and so gives an empty vector, not an error.
std::vector<char> dataFile (const char* name)
{
    juce::MemoryBlock blob;
    juce::File (TAVRO_TEST_DATA).getChildFile (name).loadFileAsData (blob);
    return { (const char*) blob.getData(), (const char*) blob.getData() + blob.getSize() };
}

juce::String xmlText (const juce::MemoryBlock& blob)
{
    // Skips the 8 bytes of magic and length and leaves out the closing zero, hence 9 in all. The
    // blob must be at least that long.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

// Restores from an exact-size heap copy, so a read past the end shows up under AddressSanitizer.
void restore (PhaserProcessor& p, const std::vector<char>& blob)
{
    std::unique_ptr<char[]> exact (new char[std::max<size_t> (blob.size(), 1)]);
    std::copy (blob.begin(), blob.end(), exact.get());
    // An empty blob is passed as a null pointer with size 0, so the processor gets no address it
    // could read from.
    p.setStateInformation (blob.empty() ? nullptr : exact.get(), (int) blob.size());
}

juce::String stateXml (PhaserProcessor& p) { return xmlText (harness::saveState (p)); }

// A saved state with recognisable values: depth 12.3, mix 77, mode Dual, stereo 33.
juce::String referenceXml()
{
    PhaserProcessor source;
    // As a float, 12.3 is saved as 12.30000019073486. The restore cases search for exactly that
    // text, so changing this value means changing them too.
    harness::set (source, "depth", 12.3f);
    harness::set (source, "mix", 77.0f);
    harness::set (source, "mode", 1.0f);
    harness::set (source, "stereo", 33.0f);
    return stateXml (source);
}

// The instance being restored into holds other values: depth 50, mix 10.
std::unique_ptr<PhaserProcessor> target()
{
    // Chosen to differ from the reference state, so the outcomes can be told apart: depth 12.3
    // means restored, 50 means left alone, and 70 in the cases below means a fallback value was
    // used.
    auto p = std::make_unique<PhaserProcessor>();
    harness::set (*p, "depth", 50.0f);
    harness::set (*p, "mix", 10.0f);
    return p;
}
} // namespace

TEST (SavedState, BlobIsMagicLengthSingleLineXmlAndZero)
{
    PhaserProcessor processor;
    const auto blob = harness::saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    // Stops the test here if the blob is too short, since the checks below subtract 9 from an
    // unsigned size and read fixed positions.
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // The bytes are read as unsigned; as signed chars, values from 0x80 up would spread their sign
    // bit over the higher bytes of the sum.
    const auto length = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 | (juce::uint32) bytes[6] << 16
                        | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlText (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TAVROPhaserState>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_FALSE (text.contains ("preset=")) << "no preset loaded yet";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), harness::get (processor, child->getStringAttribute ("id")));
        ids.add (child->getStringAttribute ("id"));
    }
    // Both lists are sorted because the order of the children does not matter. A missing, extra or
    // repeated id still makes them differ.
    ids.sort (false);
    juce::StringArray expected (params::kIds.data(), params::count);
    expected.sort (false);
    EXPECT_EQ (ids, expected);
}

TEST (SavedState, RoundTripRestoresEveryValueExactly)
{
    PhaserProcessor source;
    // Fractions, values near the ends of ranges and high choice indices, which rounding or a lost
    // digit in the text would change.
    const std::pair<const char*, float> odd[] = {
        { "mode", 2 },          { "stages", 5 },     { "rate", 7.123f }, { "sync", 1 },
        { "div", 7 },           { "shape", 3 },      { "depth", 12.3f }, { "center", 99.9f },
        { "feedback", -94.9f }, { "spread", 0.1f },  { "warmth", 100 },  { "stereo", 179 },
        { "direction", 1 },     { "tone", 57.7f },   { "duck", 33.3f },  { "mix", 0.4f },
        { "output", -23.9f },   { "gain_match", 1 }, { "compare", 1 },   { "quality", 2 },
        { "key", 1 },
    };
    for (const auto& [id, value] : odd)
        harness::set (source, id, value);

    const auto blob = harness::saveState (source);
    PhaserProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    // Compared with the source processor rather than the numbers above, so any adjustment made on
    // setting a value counts on both sides. The match must be exact.
    for (const auto* id : params::kIds)
        EXPECT_EQ (harness::get (restored, id), harness::get (source, id)) << id;
}

TEST (SavedState, RestoreFollowsTheTreeRules)
{
    struct Case
    {
        const char* what;
        // Builds the damaged blob from the valid reference XML, so each row states just its own
        // change.
        std::function<std::vector<char> (const juce::String&)> blob;
        float depth, mix;  // expected afterwards
    };

    auto replace = [] (juce::String from, juce::String to) {
        // Captures from and to by value, because the returned function is called after replace
        // itself has returned.
        return [=] (const juce::String& xml) { return envelope (xml.replace (from, to)); };
    };

    const Case cases[] = {
        { "valid", [] (const juce::String& xml) { return envelope (xml); }, 12.3f, 77.0f },
        { "root tag in other letter case", replace ("TAVROPhaserState", "tavrophaserSTATE"), 12.3f, 77.0f },
        { "PARAM for depth missing", [] (const juce::String& xml) {
              // Cuts from the start of the depth element to just after its "/>", hence the 2. With
              // the element gone depth stays at 50, whereas an element without a value sends it to
              // 70.
              const int start = xml.indexOf ("<PARAM id=\"depth\"");
              return envelope (xml.replaceSection (start, xml.indexOf (start, "/>") + 2 - start, {})); }, 50.0f, 77.0f },
        { "PARAM for depth without value", replace ("id=\"depth\" value=", "id=\"depth\" v="), 70.0f, 77.0f },
        { "unknown PARAM from a later version", replace ("<PARAM id=\"mix\"", "<PARAM id=\"future\" value=\"5\"/><PARAM id=\"mix\""), 12.3f, 77.0f },
        { "length field beyond the data", [] (const juce::String& xml) { return envelope (xml, xml.length() + 1000); }, 12.3f, 77.0f },
        { "truncated in the middle", [] (const juce::String& xml) {
              // The length is written for the whole text before half the blob is cut away, so it
              // promises more than is there. Unlike the row above, the XML itself is now broken
              // and nothing is applied.
              auto b = envelope (xml, xml.length());
              b.resize (b.size() / 2);
              return b; }, 50.0f, 10.0f },
        { "depth not a number", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"nan\""), 70.0f, 77.0f },
        { "depth infinite", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"-inf\""), 70.0f, 77.0f },
        { "depth beyond its range", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"250\""), 100.0f, 77.0f },
        { "depth with an exponent too long to read", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"1e99999999999\""), 70.0f, 77.0f },
        { "depth with spaces and a plus sign", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\" +33.5\""), 33.5f, 77.0f },
        { "depth given twice", replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"5\" value=\"33\""), 33.0f, 77.0f },
        { "wrong root tag", replace ("TAVROPhaserState", "OtherPluginState"), 50.0f, 10.0f },
        { "not XML", [] (const juce::String&) { return envelope ("this is not <xml"); }, 50.0f, 10.0f },
    };

    const auto xml = referenceXml();

    for (const auto& c : cases)
    {
        auto p = target();
        restore (*p, c.blob (xml));
        EXPECT_FLOAT_EQ (harness::get (*p, "depth"), c.depth) << c.what;
        EXPECT_FLOAT_EQ (harness::get (*p, "mix"), c.mix) << c.what;

        // What is saved next says what plays.
        const auto saved = harness::saveState (*p);
        // The second target starts at depth 50 again, so the expected value can only come from the
        // saved text. A state that still held "nan" or 250, or had lost depth, is caught if it
        // restores differently.
        auto again = target();
        again->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (harness::get (*again, "depth"), c.depth) << c.what << ", saved again";
    }

    auto p = target();
    restore (*p, replace ("id=\"depth\" value=\"12.30000019073486\"", "id=\"depth\" value=\"250\"") (xml));
    EXPECT_TRUE (stateXml (*p).contains ("<PARAM id=\"depth\" value=\"100.0\"/>")) << "clamped in the saved state too";
}

TEST (SavedState, CaseVariantRootIsSavedAgainUnderTheProperTag)
{
    auto p = target();
    restore (*p, envelope (referenceXml().replace ("TAVROPhaserState", "tavrophaserstate")));
    // The reader accepts the root in any letter case tried here, but the writer must use one
    // spelling.
    EXPECT_TRUE (stateXml (*p).contains ("<TAVROPhaserState>"));
}

TEST (SavedState, UnknownParamsAreKeptAndSavedAgain)
{
    auto p = target();
    // Placed before a known PARAM, so the unknown one has to be passed over while reading, yet
    // kept for the next save.
    restore (*p, envelope (referenceXml().replace ("<PARAM id=\"mix\"", "<PARAM id=\"future\" value=\"5\"/><PARAM id=\"mix\"")));
    EXPECT_TRUE (stateXml (*p).contains ("<PARAM id=\"future\" value=\"5\"/>"));
}

TEST (SavedState, UnreadableDataChangesNothing)
{
    const auto valid = envelope (referenceXml());

    // Takes the blob by value, so valid stays intact for the other rows. The blob needs at least 4
    // bytes.
    auto withMagic = [&] (std::vector<char> b, const char* magic) {
        std::copy (magic, magic + 4, b.begin());
        return b;
    };
    auto withLength = [&] (std::vector<char> b, juce::uint32 length) {
        // Overwrites bytes 4 to 7, the length field, lowest byte first; the blob must hold at
        // least 8.
        for (int k = 0; k < 4; ++k)
            b[4 + (size_t) k] = (char) ((length >> (8 * k)) & 0xff);
        return b;
    };

    // The short rows end inside the magic, right after the length and after one byte of text.
    // 0x80000000 is negative when read as a signed 32-bit number. Offset 60 puts the bad bytes
    // shortly after the opening root tag, which ends at 57, so the text starts out valid.
    const std::pair<const char*, std::vector<char>> cases[] = {
        { "empty", {} },
        { "one byte", { 'V' } },
        { "eight bytes", std::vector<char> (valid.begin(), valid.begin() + 8) },
        { "nine bytes", std::vector<char> (valid.begin(), valid.begin() + 9) },
        { "wrong magic", withMagic (valid, "VC2?") },
        { "zero length", withLength (valid, 0) },
        { "negative length", withLength (valid, 0x80000000u) },
        { "garbage", std::vector<char> (300, '\xff') },
        { "magic and garbage", withMagic (std::vector<char> (300, '\x7f'), "VC2!") },
        { "XML declaration only", envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") },
        { "other root", envelope ("<?xml version=\"1.0\"?> <Foo><PARAM id=\"depth\" value=\"1\"/></Foo>") },
        // Text that is not UTF-8: JUCE's XML parser would read past the end of one (found by fuzzing).
        { "bytes that are not UTF-8", envelopeOfBytes (referenceXml().toStdString().insert (60, "\xff\xff")) },
        { "a UTF-8 sequence cut short", envelopeOfBytes (referenceXml().toStdString().insert (60, "\xe1rS")) },
        { "not UTF-8, found by fuzzing", dataFile ("regression-broken-utf8.bin") },
        { "a UTF-8 sequence cut short, found by fuzzing", dataFile ("regression-broken-utf8-sequence.bin") },
        // A processing instruction followed by text: JUCE's XML parser would never return.
        { "processing instruction before text", envelope (referenceXml().replace ("<PARAM id=\"mix\"", "<?pi?>text<PARAM id=\"mix\"")) },
        { "processing instruction, found by fuzzing", dataFile ("regression-processing-instruction.bin") },
        { "character reference cut off by the end, found by fuzzing", dataFile ("regression-unterminated-reference.bin") },
    };

    for (const auto& [what, blob] : cases)
    {
        auto p = target();
        // The whole state is compared, so a partial restore shows up even if depth and mix are
        // untouched.
        const auto before = stateXml (*p);
        restore (*p, blob);
        EXPECT_EQ (stateXml (*p), before) << what;
    }

    auto p = target();
    const auto before = stateXml (*p);
    // Called directly, because restore passes a null pointer only together with size 0. Here the
    // size claims 100 bytes that do not exist.
    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (stateXml (*p), before) << "null data";
}

// Blobs built to hurt, as a project file may hold them: nested past any thread's stack, wide, large.
// Each restores (depth 12.3, mix 77) or changes nothing, as its row says; none may crash. The files
// are also the fuzzer's seeds.
TEST (SavedState, HostileBlobsRestoreOrChangeNothingAsTheirRowSays)
{
    const auto ours = referenceXml();
    // All of the state except its closing tag. The valid PARAMs thus come before the nested
    // elements, and a refusal must leave even those unapplied.
    const auto open = ours.upToLastOccurrenceOf ("</TAVROPhaserState>", false, false);

    // Our root with levels of elements nested inside it.
    auto nested = [&] (int levels) {
        // The root counts as a level: kMaxDepth - 1 nested elements reach the limit exactly, and
        // kMaxDepth of them go one past it.
        return envelope (open + juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels)
                         + "</TAVROPhaserState>");
    };
    // Our state padded by an attribute of the root to exactly `bytes` of text.
    auto sized = [&] (size_t bytes) {
        // The attribute costs 7 bytes besides its padding. For a state of 1500 bytes and a target
        // of 10000 the padding is 8493. The target must not be smaller than the state plus 7, or
        // the unsigned subtraction wraps.
        const auto padding = bytes - (size_t) ours.getNumBytesAsUTF8() - std::string_view (" pad=\"\"").size();
        return envelope (ours.replace ("<TAVROPhaserState>", "<TAVROPhaserState pad=\"" + juce::String::repeatedString ("x", (int) padding) + "\">"));
    };

    struct Case
    {
        const char* what;
        std::vector<char> blob;
        bool restores;
    };
    const Case cases[] = {
        { "20,000 nested elements (140 KB), found by testing", dataFile ("regression-deep-nesting.bin"), false },
        { "9,000 elements opened and never closed (28 KB)", dataFile ("hostile-deep.bin"), false },
        { "500 attributes on the root and 1,600 unknown PARAMs", dataFile ("hostile-wide.bin"), true },
        { "a 70 KB attribute", dataFile ("hostile-large.bin"), false },
        { "as many levels as allowed", nested (statetext::kMaxDepth - 1), true },  // with the root
        { "one level more", nested (statetext::kMaxDepth), false },
        { "as large as allowed", sized (statetext::kMaxBytes), true },
        { "one byte larger", sized (statetext::kMaxBytes + 1), false },
    };

    for (const auto& c : cases)
    {
        // A test file that was not found would give an empty blob, which changes nothing and would
        // pass as a refusal.
        ASSERT_FALSE (c.blob.empty()) << c.what;
        auto p = target();
        const auto before = stateXml (*p);
        restore (*p, c.blob);

        if (c.restores)
        {
            EXPECT_FLOAT_EQ (harness::get (*p, "depth"), 12.3f) << c.what;
            EXPECT_FLOAT_EQ (harness::get (*p, "mix"), 77.0f) << c.what;
        }
        else
        {
            EXPECT_EQ (stateXml (*p), before) << c.what;
        }
    }
}

TEST (SavedState, PresetIndexTravelsWithTheStateWithoutReloadingThePreset)
{
    PhaserProcessor source;
    source.bank.load (13);
    // Makes mix differ from what the preset set. If restoring loaded the preset again, this value
    // would be lost.
    harness::set (source, "mix", 33.0f);  // edited after loading

    const auto blob = harness::saveState (source);
    EXPECT_TRUE (xmlText (blob).contains ("<TAVROPhaserState preset=\"13\">"));

    PhaserProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.bank.current(), 13);
    EXPECT_EQ (restored.getCurrentProgram(), 13);
    EXPECT_EQ (restored.bank.origin(), source.bank.origin()) << "and the values the preset left";
    EXPECT_TRUE (restored.bank.differsFromLoad (1e-4f)) << "so the bar shows the preset edited";
    EXPECT_FLOAT_EQ (harness::get (restored, "mix"), 33.0f) << "values come from the PARAMs";
    // The test did not set mode itself: it came from preset 13 in the source and must arrive
    // through the saved values.
    EXPECT_FLOAT_EQ (harness::get (restored, "mode"), 2.0f);

    // A state without the attribute drops it again.
    PhaserProcessor plain;
    const auto plainBlob = harness::saveState (plain);
    // Restored into the same instance, which still has preset 13, so an index that is not cleared
    // would show.
    restored.setStateInformation (plainBlob.getData(), (int) plainBlob.getSize());
    EXPECT_EQ (restored.bank.current(), -1);
    // With no preset the bank reports -1, while the program number given to the host falls back to
    // 0.
    EXPECT_EQ (restored.getCurrentProgram(), 0);
}

// Blobs written by this version, committed once: projects saved today must open the same way in every
// later build. Values are plain parameter values; ids the blob leaves out are at their defaults.
TEST (SavedState, CommittedProjectsRestoreToTheSameSettingsForever)
{
    struct Fixture
    {
        const char* file;
        int program;
        // Holds just the values that differ from the defaults; the loop below checks the other
        // parameters too.
        std::map<std::string, float> values;
    };

    const Fixture fixtures[] = {
        { "state-defaults.bin", 0, {} },
        { "state-preset-13.bin", 13, { { "mode", 2 }, { "stages", 4 }, { "rate", 0.1f }, { "depth", 80 }, { "feedback", 60 } } },
        { "state-odd-values.bin", 0,
          { { "mode", 2 }, { "stages", 5 }, { "rate", 7.777f }, { "sync", 1 }, { "div", 8 }, { "shape", 4 },
            { "depth", 0.1f }, { "center", 99.9f }, { "feedback", -95 }, { "spread", 33.3f }, { "warmth", 100 },
            { "stereo", 179 }, { "direction", 1 }, { "tone", -100 }, { "duck", 12.5f }, { "mix", 100 },
            { "output", -23.9f }, { "gain_match", 1 } } },
        // A later version's project: attributes and PARAMs this build does not know, and a child of
        // another kind. What it knows is restored; the rest is carried along.
        { "state-future-version.bin", 4, { { "mode", 1 }, { "depth", 33.3f }, { "feedback", -12.5f } } },
    };

    for (const auto& fixture : fixtures)
    {
        const auto blob = dataFile (fixture.file);
        ASSERT_FALSE (blob.empty()) << fixture.file;

        auto p = target();
        // Moves the instance away from the fixtures before restoring. Program 7 matches none of
        // the expected ones, so a number left over would be noticed.
        p->setCurrentProgram (7);
        harness::set (*p, "quality", 2.0f);  // saved before the choice existed: back to Standard
        harness::set (*p, "key", 1.0f);      // saved before there was a key: off
        restore (*p, blob);

        for (const auto& e : expected::kParameters)
        {
            // For state-preset-13.bin, depth is found and must be 80; mix is not listed and must
            // equal its default, even though the target was set up with other values.
            const auto it = fixture.values.find (e.id);
            EXPECT_NEAR (harness::get (*p, e.id), it != fixture.values.end() ? it->second : e.defaultValue, 1e-5f)
                << fixture.file << ": " << e.id;
        }
        EXPECT_EQ (p->getCurrentProgram(), fixture.program) << fixture.file;

        auto audio = harness::noise (2, 4096, 0.5f);
        // Values alone do not prove a project usable, so the restored processor also has to play:
        // prepared first, then 8 blocks of 512 samples of noise.
        p->prepareToPlay (48000.0, 512);
        harness::process (*p, audio, 512);
        const auto range = audio.findMinMax (0, 0, 4096).getUnionWith (audio.findMinMax (1, 0, 4096));
        EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << fixture.file;
        // The larger of the two sides is the peak: a range from -0.8 to 0.5 gives 0.8. The limit
        // of 20 is wide, meant for output that runs away, not for exact level.
        EXPECT_LT (std::max (-range.getStart(), range.getEnd()), 20.0f) << fixture.file;
    }

    auto p = target();
    restore (*p, dataFile ("state-future-version.bin"));
    const auto saved = stateXml (*p);
    // One sample of each kind the build does not know: a PARAM, an attribute and a child with
    // another tag. All three must still be in the text after a restore and a save.
    for (const char* carried : { "<PARAM id=\"drive\" value=\"3.5\"/>", "curve=\"log\"", "<CC number=\"1\" target=\"rate\"/>" })
        EXPECT_TRUE (saved.contains (carried)) << carried << " in " << saved;
}
