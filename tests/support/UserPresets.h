#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

#include "presets/Library.h"

// The run's own user presets folder (tests/TestMain.cpp points XDG_DATA_HOME at a temporary
// folder), emptied before and after a test that fills it. Never a folder outside the temporary one.
struct ScopedUserPresets
{
    presets::Library library;

    ScopedUserPresets() { clear(); }
    ~ScopedUserPresets() { clear(); }

    void clear() const
    {
        const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
        if (! library.folder().isAChildOf (temporary))
            throw std::runtime_error ("the presets folder is not a test's own: " +
                                      library.folder().getFullPathName().toStdString());
        library.folder().deleteRecursively();
    }
};
