#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs a program the tests need (tavro-render, tavro-lv2host, Ardour's Lua tool, a shell) and tells
// exactly how it ended: its exit code, or the signal that killed it, or that it ran past its
// deadline and was killed. juce::ChildProcess cannot: once it has reaped a child that a signal
// killed it reports exit code 0, and its read of the output waits for the end of the output
// whatever the timeout, so a segfault, an abort or a sanitizer's report read as success.
namespace launch
{

struct Options
{
    int timeoutMs = 120000;
    // The streams read into the outcome's output (in the order written); one not read goes where
    // the test's own goes, so a sanitizer's report still reaches the test log.
    bool readStdOut = true, readStdErr = true;
};

struct Outcome
{
    juce::String command;
    bool started = false;
    int exitCode = -1;  // when it exited by itself
    int signal = 0;     // when a signal ended it
    bool timedOut = false;
    juce::String output;

    bool exited() const { return started && ! timedOut && signal == 0; }
    bool succeeded() const { return exited() && exitCode == 0; }

    static juce::String signalName (int number)
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
        if (const char* abbreviation = sigabbrev_np (number))
            return juce::String ("SIG") + abbreviation + " (" + juce::String (strsignal (number)) + ")";
#endif
        return "signal " + juce::String (number) + " (" + juce::String (strsignal (number)) + ")";
    }

    // How it ended, for a failure message.
    juce::String describe() const
    {
        if (! started)
            return command + ": could not be started";
        if (timedOut)
            return command + ": still running at its deadline, killed";
        if (signal != 0)
            return command + ": killed by " + signalName (signal);
        return command + ": exit code " + juce::String (exitCode);
    }
};

inline Outcome run (const juce::StringArray& command, const Options& options = {})
{
    Outcome outcome;
    outcome.command = command.joinIntoString (" ");
    if (command.isEmpty())
        return outcome;

    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return outcome;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (options.readStdOut)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    if (options.readStdErr)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // A process group of its own, so that a timeout kills whatever it started too; and the signals
    // at their defaults, whatever the test process ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes,
                              POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> strings;
    for (const auto& argument : command)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    close (pipeEnds[1]);
    if (spawned != 0)
    {
        close (pipeEnds[0]);
        outcome.output = command[0] + ": " + juce::String (strerror (spawned));
        return outcome;
    }
    outcome.started = true;

    int readEnd = pipeEnds[0];
    fcntl (readEnd, F_SETFL, O_NONBLOCK);
    std::string text;
    const auto drain = [&]
    {
        char chunk[65536];
        for (;;)
        {
            const auto n = read (readEnd, chunk, sizeof (chunk));
            if (n > 0)
                text.append (chunk, (size_t) n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
            {
                if (n == 0)  // the end of the output
                {
                    close (readEnd);
                    readEnd = -1;
                }
                return;
            }
        }
    };

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds (options.timeoutMs);
    int status = 0;
    bool reaped = false;
    while (! reaped)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - clock::now()).count();
        if (left <= 0)
        {
            kill (-pid, SIGKILL);
            waitpid (pid, &status, 0);
            outcome.timedOut = true;
            break;
        }
        const int wait = (int) std::min<long long> (left, 20);
        if (readEnd >= 0)
        {
            pollfd watched { readEnd, POLLIN, 0 };
            if (poll (&watched, 1, wait) > 0)
                drain();
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (wait));
        }
        reaped = waitpid (pid, &status, WNOHANG) == pid;
    }

    // What it wrote before it ended; whatever it left running that still holds the output open goes.
    if (readEnd >= 0)
        drain();
    if (readEnd >= 0)
    {
        kill (-pid, SIGKILL);
        close (readEnd);
    }

    outcome.output = juce::String::fromUTF8 (text.data(), (int) text.size());
    if (! outcome.timedOut)
    {
        if (WIFSIGNALED (status))
            outcome.signal = WTERMSIG (status);
        else if (WIFEXITED (status))
            outcome.exitCode = WEXITSTATUS (status);
    }
    return outcome;
}

// The same, for a test: a program that a signal killed, that ran past its deadline or that never
// started fails the test, with its name and how it ended, whatever the test then checks.
inline Outcome checked (const juce::StringArray& command, const Options& options = {})
{
    auto outcome = run (command, options);
    if (! outcome.exited())
        ADD_FAILURE() << outcome.describe() << "\n" << outcome.output;
    return outcome;
}

}  // namespace launch
