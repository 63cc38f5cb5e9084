// Which failed Ardour runs the Ardour test may make again: only Ardour's own heap breakdown, never
// anything that could be ours.

#include <gtest/gtest.h>

#include "host/ArdourBreakdown.h"

namespace ardourbreakdowntest
{
// Each row is the end of one run as plain data: the test copies it into a launch::Outcome, hands
// that to ardourbreakdown::of and compares whether any text comes back with the row's verdict, so
// no Ardour is started.
struct Case
{
    // Also becomes the test's name with only its letters kept, so two rows must differ in more
    // than digits or punctuation.
    const char* what;
    int signal;
    // The verdict does not depend on this: of() reads only the signal and the output.
    int exitCode;
    const char* output;
    bool ardours;
};

// In the first row the "TAVRO " lines are passed over as our scripts' own, so the free() line is
// returned. The segfault row has such a line too, but its signal is not SIGABRT, so its output is
// never searched.
const Case kCases[] = {
    { "glibc aborts it after the export", SIGABRT, -1,
      "TAVRO exported /tmp/x/export\nTAVRO done\nButler drops pool trash\nfree(): invalid next size "
      "(normal)\n",
      true },
    { "glibc aborts it during the export", SIGABRT, -1, "TAVRO sidechain 2 2\nmalloc(): corrupted top size\n",
      true },
    { "glibc's malloc assertion", SIGABRT, -1,
      "TAVRO done\nFatal glibc error: malloc assertion failure in _int_malloc: chunk_main_arena (bck->bk)\n",
      true },
    { "glibc aborts it, and Ardour complains of our plug-in", SIGABRT, -1,
      "[ERROR]: LV2: TAVRO Phaser: port 3 is not connected\ndouble free or corruption (out)\n", false },
    { "an abort without glibc's word (a sanitizer, an assertion)", SIGABRT, -1,
      "TAVRO sidechain 2 2\nAssertion failed\n", false },
    { "a segfault", SIGSEGV, -1, "TAVRO sidechain 2 2\nfree(): invalid pointer\n", false },
    { "our script failed", 0, 1, "TAVRO error Ardour could not add a side chain\n", false },
    { "a clean run", 0, 0, "TAVRO exported /tmp/x/export\nTAVRO done\n", false },
};

// GoogleTest finds this through Case's namespace, so it must stay beside the type; without it a
// failure shows the row as raw bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.what;
}

class ArdourBreakdown : public testing::TestWithParam<Case>
{
};
}  // namespace ardourbreakdowntest

using ardourbreakdowntest::ArdourBreakdown;

TEST_P (ArdourBreakdown, OnlyArdoursOwnHeapBreakdownIsMadeAgain)
{
    const auto& c = GetParam();
    launch::Outcome out;
    out.started = true;
    out.signal = c.signal;
    out.exitCode = c.exitCode;
    out.output = c.output;
    EXPECT_EQ (ardourbreakdown::of (out).isNotEmpty(), c.ardours) << ardourbreakdown::of (out);
}

INSTANTIATE_TEST_SUITE_P (Runs, ArdourBreakdown, testing::ValuesIn (ardourbreakdowntest::kCases),
                          [] (const auto& info)
                          {
                              // GoogleTest takes only letters, digits and underscores in a name:
                              // "glibc's malloc assertion" splits at the apostrophe and the spaces
                              // into glibc_s_malloc_assertion.
                              return juce::StringArray::fromTokens (
                                         juce::String (info.param.what)
                                             .retainCharacters (
                                                 "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ'"),
                                         " '", "")
                                  .joinIntoString ("_")
                                  .toStdString();
                          });
