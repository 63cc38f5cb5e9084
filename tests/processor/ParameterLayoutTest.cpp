/*
 * Compares the processor's parameters with the table of expected values and texts, as a host would
 * read them. The first test walks both lists by index, so order counts as much as content; the
 * others check the text conversions, through a processor's parameters or by calling the text
 * functions directly.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/ParameterTable.h"

using namespace expected;

TEST (ParameterLayout, HostSeesTheParametersInOrderWithTheirRangesAndDefaults)
{
    PhaserProcessor processor;
    const auto& parameters = processor.getParameters();
    // Must stop the test on a mismatch, since the loop uses the same index for both lists.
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
        // The default is stored normalised from 0 to 1, so it goes back through the range before
        // it is compared in the parameter's own unit.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (harness::get (processor, e.id), e.defaultValue) << "fresh instance holds the default";

        switch (e.kind)
        {
            case Kind::choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // Fatal for the same reason as the count above: the item loop indexes both lists.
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
        // The value makes the trip through the normalised range first, so the text includes any
        // snapping. The expected text is marked as UTF-8 because juce::String does not take a
        // plain char literal beyond ASCII as such.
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

    for (int step = -20; step <= 20; ++step)
    {
        const float value = (float) step * 0.1f;
        feedback.setValueNotifyingHost (feedback.convertTo0to1 (value));
        // Asking for 0 decimal places makes juce::String write just the digits needed: step 5
        // expects "+0.5%" and step -20 "-2%". Zero gets no sign, and a minus comes with the
        // number.
        const auto expected = (step > 0 ? "+" : "") + juce::String (step / 10.0, 0) + "%";
        EXPECT_EQ (feedback.getCurrentValueAsText(), expected) << step;
    }
}

TEST (ParameterLayout, WholeNumberTextsRoundTiesToEven)
{
    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Rounding halves
    // away from zero would give 1, 2 and 3.
    EXPECT_EQ (params::degreesText (0.5f, 0), juce::String (juce::CharPointer_UTF8 ("0\xc2\xb0")));
    EXPECT_EQ (params::degreesText (1.5f, 0), juce::String (juce::CharPointer_UTF8 ("2\xc2\xb0")));
    EXPECT_EQ (params::degreesText (2.5f, 0), juce::String (juce::CharPointer_UTF8 ("2\xc2\xb0")));
    // The sign turns into the word, and the tie rule holds for the magnitude: -2.5 reads 2, not 3.
    EXPECT_EQ (params::toneText (-1.5f, 0), "Dark 2");
    EXPECT_EQ (params::toneText (-2.5f, 0), "Dark 2");
    EXPECT_EQ (params::centerText (0.0f, 0), "80 Hz");
}
