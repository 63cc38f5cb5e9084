#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/HeadlessDisplay.h"

#include <cstdlib>

// JUCE needs its message manager (and, for the editor tests, its GUI singletons) for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The plug-in's user settings and presets go to a folder of this run's own, never the real user's.
    const auto settings = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-settings", {}, false);
    settings.createDirectory();
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", settings.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    prepareHeadlessDisplay();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    settings.deleteRecursively();
    return result;
}
