#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/HeadlessDisplay.h"

// JUCE needs its message manager (and, for the editor tests, its GUI singletons) for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    prepareHeadlessDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
