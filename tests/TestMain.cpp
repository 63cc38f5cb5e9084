#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/HeadlessDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

constexpr int kSkippedExitCode = 77;  // SKIP_RETURN_CODE in cmake/Tests.cmake

// JUCE needs its message manager (and, for the editor tests, its GUI singletons) for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The plug-in's user settings go to a folder of this run's own, never the real user's. mkdtemp
    // creates it under a name no other test process can be given at the same moment.
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("tavro-settings-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        perror ("cannot create a settings folder for the tests");
        return 1;
    }
    const juce::File settings (pattern);
    setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", settings.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    prepareHeadlessDisplay();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    settings.deleteRecursively();

    // Every test that ran was skipped (a host that is not installed): CTest's skip code, so that CTest
    // reports a skip. A failure wins, and a sanitizer's report at exit still overrides the code.
    const auto& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return kSkippedExitCode;
    return result;
}
