#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// A key held with Ctrl (Cmd on a Mac) or Alt is the host's shortcut: no control of ours takes it.
inline bool isHostShortcut (const juce::KeyPress& key)
{
    return key.getModifiers().isCommandDown() || key.getModifiers().isAltDown();
}

} // namespace ui
