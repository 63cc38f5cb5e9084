/*
 * Compares the parameters a fresh PhaserProcessor shows the host with a table of expected rows,
 * then checks how values turn into text and text into values. Tests that need a processor build
 * their own, so a value set in one cannot leak into another. Values cross the host's interface
 * normalised to 0..1, so the checks go through convertTo0to1 and convertFrom0to1 before they
 * compare plain numbers. The last two tests look at what snapshot and copyState hand out.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "parameters/ValueText.h"
#include "support/ParameterTable.h"

using namespace expected;

TEST (ParameterLayout, HostSeesTheParametersInOrderWithTheirRangesAndDefaults)
{
    PhaserProcessor processor;
    const auto& parameters = processor.getParameters();
    // Row i of the table is compared with parameter i below, so the counts must agree first;
    // otherwise a parameter the table lacks would go unchecked.
    ASSERT_EQ (parameters.size(), (int) kParameters.size());

    for (size_t i = 0; i < kParameters.size(); ++i)
    {
        const auto& e = kParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->isAutomatable(), e.automatable) << "quality alone is not: it changes the latency";
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // JUCE keeps the default normalised, so it goes back through the range before it is
        // compared with the plain number in the table.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (harness::get (processor, e.id), e.defaultValue) << "fresh instance holds the default";

        switch (e.kind)
        {
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // Equal lengths first, so that index k is valid in both lists and an extra choice
                // cannot slip through.
                ASSERT_EQ (c->choices.size(), (int) e.items.size());
                for (size_t k = 0; k < e.items.size(); ++k)
                    EXPECT_EQ (c->choices[(int) k], e.items[k]);
                break;
            }
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case Kind::number: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
        }
    }
}

TEST (ParameterLayout, RateSkewPutsAboutOneHertzAtTheMiddle)
{
    PhaserProcessor processor;
    // JUCE maps a position p to start + (end - start) * p^(1 / skew), so the middle of the knob is
    // not the middle of the range in Hz. The tolerance admits 1.00 to 1.02 Hz.
    EXPECT_NEAR (harness::parameter (processor, "rate").convertFrom0to1 (0.5f), 1.01f, 0.01f);
}

TEST (ParameterLayout, ChoiceDefaultsShowTheirItems)
{
    PhaserProcessor processor;
    EXPECT_EQ (harness::parameter (processor, "stages").getCurrentValueAsText(), "8");
    EXPECT_EQ (harness::parameter (processor, "div").getCurrentValueAsText(), "1 bar");
}

TEST (ParameterLayout, ValueTextsAsTheHostShowsThem)
{
    PhaserProcessor processor;

    for (const auto& c : kValueTexts)
    {
        auto& p = harness::parameter (processor, c.id);
        // getText takes a normalised position, hence the conversion. The expected text is read as
        // UTF-8 so that a character such as the degree sign compares as one character.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.id << " at " << c.value;
    }
}

TEST (ParameterLayout, StoredValuesOnTheTenthGridReadCleanly)
{
    // The range snaps in float arithmetic, so -95 + 951 * 0.1 comes back as 0.0999985: the text shows
    // the step the user set, not the float noise.
    PhaserProcessor processor;
    auto& feedback = harness::parameter (processor, "feedback");

    // 41 steps from -2.0 to +2.0 %, so both signs and the unsigned zero are covered.
    for (int step = -20; step <= 20; ++step)
    {
        const float value = (float) step * 0.1f;
        feedback.setValueNotifyingHost (feedback.convertTo0to1 (value));
        // With 0 decimal places juce::String falls back to its default number format, which drops
        // trailing zeros: step 1 gives "+0.1%", step 10 gives "+1%", step -15 gives "-1.5%" and
        // step 0 gives "0%".
        const auto expected = (step > 0 ? "+" : "") + juce::String (step / 10.0, 0) + "%";
        EXPECT_EQ (feedback.getCurrentValueAsText(), expected) << step;
    }
}

TEST (ParameterLayout, WholeNumberTextsRoundTiesToEven)
{
    // Rounding halves away from zero would give 1, 2 and 3 here; ties to even give 0, 2 and 2, so
    // 0.5 and 2.5 are the values that tell the two rules apart.
    EXPECT_EQ (params::toText (params::stereo, 0.5f), juce::String (juce::CharPointer_UTF8 ("0\xc2\xb0")));
    EXPECT_EQ (params::toText (params::stereo, 1.5f), juce::String (juce::CharPointer_UTF8 ("2\xc2\xb0")));
    EXPECT_EQ (params::toText (params::stereo, 2.5f), juce::String (juce::CharPointer_UTF8 ("2\xc2\xb0")));
    EXPECT_EQ (params::toText (params::tone, -1.5f), "Dark 2");
    // The sign turns into the word and the rounded size follows it, so -2.5 reads the same as
    // -1.5.
    EXPECT_EQ (params::toText (params::tone, -2.5f), "Dark 2");
    EXPECT_EQ (params::toText (params::center, 0.0f), "80 Hz");
}

// Typed into a host's field or the knob's box: what the text shows reads back as the value it shows.
TEST (ParameterLayout, TextsTypedInReadBackAsTheValueTheyShow)
{
    PhaserProcessor processor;

    // Shown again, the value a text reads as names the value the text names ("1.00 Hz" is shown as
    // "1.0 Hz", the same value).
    for (const auto& c : kValueTexts)
    {
        auto& p = harness::parameter (processor, c.id);
        const auto text = juce::String (juce::CharPointer_UTF8 (c.text));
        const auto read = p.getValueForText (text);
        // Exact equality on the normalised value: showing a value that came from text and reading
        // it again must not move it, or repeated edits would drift.
        EXPECT_EQ (p.getValueForText (p.getText (read, 0)), read) << c.id << " from " << c.text;
        // A text rounded to whole numbers can be half a unit away from the value it was made from,
        // hence 0.51 in plain units.
        EXPECT_NEAR (p.convertFrom0to1 (read), c.value, 0.51f) << c.id << " from " << c.text;
    }

    struct Typed
    {
        const char* id;
        const char* text;
        float plain;
    };
    // Units may be left out and case is ignored. For tone the word carries the sign, so "dark 20"
    // is -20. For center a bare number is the position, while a frequency is mapped back to one:
    // "80 Hz" is 0 and "4 kHz" is 100. Choices and switches read as their index.
    const Typed typed[] = {
        { "mix", "60", 60.0f },         { "mix", "60 %", 60.0f },        { "feedback", "-12.5%", -12.5f },
        { "tone", "dark 20", -20.0f },  { "tone", "-20", -20.0f },       { "tone", "Thin 5", 5.0f },
        { "center", "45", 45.0f },      { "center", "80 Hz", 0.0f },     { "center", "4 kHz", 100.0f },
        { "rate", "2.5 hz", 2.5f },     { "output", "-6 dB", -6.0f },    { "stereo", "120\xc2\xb0", 120.0f },
        { "stereo", "120 deg", 120.0f }, { "mode", "Barber", 2.0f },    
        { "sync", "On", 1.0f },         { "depth", "lots", 0.0f } /* as JUCE reads a text it cannot */,
    };
    for (const auto& t : typed)
    {
        auto& p = harness::parameter (processor, t.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (juce::String (juce::CharPointer_UTF8 (t.text)))), t.plain, 0.051f)
            << t.id << " from " << t.text;
    }
}

TEST (ParameterLayout, ValuesThatAreNotFiniteReadAsTheDefaults)
{
    PhaserProcessor processor;
    harness::poke (processor, "feedback", NAN);
    harness::poke (processor, "mix", INFINITY);
    harness::poke (processor, "rate", -INFINITY);
    harness::poke (processor, "stages", NAN);
    // The snapshot has to replace the values that are not finite, so that no NaN or infinity gets
    // through to whoever reads it.
    const auto values = processor.parameters.snapshot();
    EXPECT_EQ (values[params::feedback], 45.0f);
    EXPECT_EQ (values[params::mix], 50.0f);
    EXPECT_EQ (values[params::rate], 0.35f);
    // A choice is held as its index: 2 is the item the host sees as "8" stages.
    EXPECT_EQ (values[params::stages], 2.0f);
}

// Nothing of the parameters runs on the message thread while nothing asks: no timer copies their
// values anywhere, for any number of instances (the saved state takes them in when it is made).
TEST (ParameterLayout, TheStateTakesInTheValuesWhenItIsCopied)
{
    PhaserProcessor processor;
    harness::set (processor, "mix", 12.5f);
    // No message is dispatched between the set and this copy, so the copy itself must fetch the
    // new value.
    const auto tree = processor.parameters.copyState();
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "mix").getProperty ("value"), 12.5f);
    EXPECT_EQ (tree.getNumChildren(), params::count);

    // A fresh tree lists the parameters by id, as every saved project before it did.
    juce::StringArray ids;
    for (const auto& child : tree)
        ids.add (child.getProperty ("id").toString());
    auto sorted = ids;
    // The argument is JUCE's ignoreCase, so this order is case-sensitive.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
}
