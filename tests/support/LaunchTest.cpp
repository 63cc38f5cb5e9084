// The launcher every test that runs a program goes through: how the program ended is what the test
// sees, a crash or a hang included.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/Launch.h"

// Named: the names here would collide with other files' in a unity batch.
namespace launchtest
{
juce::StringArray shell (const char* script)
{
    return { "/bin/sh", "-c", script };
}

// Whether a process is gone (or a zombie, waiting for init to reap it).
bool gone (const juce::String& pid)
{
    const juce::File stat ("/proc/" + pid.trim() + "/stat");
    for (int i = 0; i < 500; ++i)
    {
        if (! stat.exists() ||
            stat.loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z"))
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

struct Case
{
    const char* what;
    juce::StringArray command;
    int timeoutMs;
    bool succeeds;
    int exitCode;  // when it exits by itself
    int signal;    // when a signal ends it
    bool timedOut;
    const char* says;  // in describe()
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.what;
}

class Launcher : public testing::TestWithParam<Case>
{
};

const Case kCases[] = {
    { "a clean exit", shell ("exit 0"), 20000, true, 0, 0, false, "exit code 0" },
    { "an error exit", shell ("exit 3"), 20000, false, 3, 0, false, "exit code 3" },
    { "an abort, as a sanitizer's report ends", shell ("kill -ABRT $$"), 20000, false, -1, SIGABRT, false,
      "killed by SIGABRT" },
    { "a segfault", shell ("kill -SEGV $$"), 20000, false, -1, SIGSEGV, false, "killed by SIGSEGV" },
    { "a hang", { "sleep", "600" }, 300, false, -1, 0, true, "still running at its deadline" },
    { "a hang with its output closed", shell ("exec >&- 2>&-; sleep 600"), 300, false, -1, 0, true,
      "still running at its deadline" },
    { "no such program",
      { "/nonexistent/tavro-program" },
      20000,
      false,
      -1,
      0,
      false,
      "could not be started" },
};
}  // namespace launchtest

using launchtest::gone;
using launchtest::Launcher;
using launchtest::shell;

TEST_P (Launcher, TellsHowTheProgramEnded)
{
    const auto& c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = launch::run (c.command, { c.timeoutMs });
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ (outcome.succeeded(), c.succeeds) << outcome.describe();
    EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.describe();
    EXPECT_EQ (outcome.signal, c.signal) << outcome.describe();
    EXPECT_EQ (outcome.timedOut, c.timedOut) << outcome.describe();
    EXPECT_TRUE (outcome.describe().contains (c.says)) << outcome.describe();
    // The deadline acts, however the program holds on (a generous margin for a loaded machine).
    EXPECT_LT (took, std::chrono::seconds (30));
}

INSTANTIATE_TEST_SUITE_P (
    Ends, Launcher, testing::ValuesIn (launchtest::kCases),
    [] (const auto& info)
    {
        auto name =
            juce::String (info.param.what).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz ");
        return juce::StringArray::fromTokens (name, " ", "").joinIntoString ("_").toStdString();
    });

TEST (Launch, ReadsTheChosenStreamsWhole)
{
    // More than a pipe holds, so that the program blocks until it is read.
    const auto lots = launch::run (shell ("head -c 1000000 /dev/zero | tr '\\0' x; echo; echo late >&2"));
    ASSERT_TRUE (lots.succeeded()) << lots.describe();
    EXPECT_EQ (lots.output.length(), 1000000 + 6);
    EXPECT_TRUE (lots.output.endsWith ("x\nlate\n"));

    const auto outOnly = launch::run (shell ("echo out; echo err >&2"), { 20000, true, false });
    EXPECT_EQ (outOnly.output, "out\n");
    const auto errOnly = launch::run (shell ("echo out; echo err >&2"), { 20000, false, true });
    EXPECT_EQ (errOnly.output, "err\n");
}

TEST (Launch, WhatTheProgramLeftRunningGoesWithIt)
{
    // The program ends at once, but what it started holds its output open: the launcher does not wait
    // for that, and leaves nothing behind.
    const auto start = std::chrono::steady_clock::now();
    const auto left = launch::run (shell ("sleep 600 & echo $!"));
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (30));
    ASSERT_TRUE (left.succeeded()) << left.describe();
    EXPECT_TRUE (gone (left.output)) << "sleep " << left.output;

    // And a hang's children go with it.
    const auto hang = launch::run (shell ("sleep 600 & echo $!; wait"), { 300 });
    EXPECT_TRUE (hang.timedOut);
    EXPECT_TRUE (gone (hang.output)) << "sleep " << hang.output;
}

// A program a test relies on that crashes fails the test, with the signal's name, whatever the test
// then checks of its output.
TEST (Launch, AProgramKilledByASignalFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE (launch::checked (shell ("echo partial; kill -ABRT $$")),
                             "killed by SIGABRT (Aborted)");
    EXPECT_NONFATAL_FAILURE (launch::checked ({ "sleep", "600" }, { 300 }), "still running at its deadline");
}
