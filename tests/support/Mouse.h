/*
 * Builds mouse events by hand and calls a component's handlers directly, so no message loop takes
 * part and no hit test picks the target.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Synthetic mouse events for driving components directly.
namespace mouse
{

inline juce::MouseEvent at (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now,
                             clicks, false);
}

inline void click (juce::Component& c, float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Press and release share one event, so position and press position are equal: never a drag.
    const auto e = at (c, { x, y }, mods);
    c.mouseDown (e);
    c.mouseUp (e);
}

} // namespace mouse
