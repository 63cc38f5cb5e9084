#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's accent colours, one per section of the panel.
inline const juce::Colour kAccent { 0xFFFFD678u };  // preset bar, skin accent, sweep curve, SWEEP
inline const juce::Colour kLamp { 0xFFFFB446u };    // the skin's lamp colour and the LFO lamps
inline const juce::Colour kMotion { 0xFF6FD3F5u };  // MOTION
inline const juce::Colour kChar { 0xFFFFB45Cu };    // CHARACTER
inline const juce::Colour kMode { 0xFFC79BF2u };    // MODE
