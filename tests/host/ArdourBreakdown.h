#pragma once

#include <csignal>

#include "support/Launch.h"

// Ardour 7.3's session tool now and then corrupts its own heap while it exports, with or without our
// plug-in in the session, and glibc's heap checks abort it. Such a run is Ardour's, and the Ardour
// test makes the session again; nothing else is.
namespace ardourbreakdown
{
// What glibc said, if the run ended so and nothing in its output points at our plug-in (a line of
// Ardour's about TAVRO or a phaser, or our scripts' own error line); empty otherwise.
inline juce::String of (const launch::Outcome& out)
{
    if (out.signal != SIGABRT)
        return {};
    static const char* const heapChecks[] = { "malloc(): ",
                                              "free(): ",
                                              "double free or corruption",
                                              "corrupted size vs. prev_size",
                                              "corrupted double-linked list",
                                              "malloc_consolidate(): ",
                                              "munmap_chunk(): ",
                                              "realloc(): ",
                                              "Fatal glibc error: malloc assertion failure" };
    juce::String said;
    for (const auto& line : juce::StringArray::fromLines (out.output))
    {
        const auto lower = line.toLowerCase();
        if (lower.startsWith ("tavro error") ||
            (! line.startsWith ("TAVRO ") && (lower.contains ("tavro") || lower.contains ("phaser"))))
            return {};
        for (const auto* check : heapChecks)
            if (said.isEmpty() && line.contains (check))
                said = line.trim();
    }
    return said;
}
}  // namespace ardourbreakdown
