#pragma once

#include <juce_graphics/juce_graphics.h>

// The rack's named colours.
namespace ui::colours
{
inline const juce::Colour border { 0xFF38332Du };   // grid lines of the sweep display
inline const juce::Colour well { 0xFF0A0A0Au };     // text-entry wells
inline const juce::Colour text { 0xFFEEE2C9u };     // main light text
inline const juce::Colour dim { 0xFFA69A87u };      // secondary text
inline const juce::Colour copper { 0xFFC8925Eu };   // highlights of the stock widgets
inline const juce::Colour lamp { 0xFFFFB84Du };     // lamp glow mixed into accents
inline const juce::Colour master { 0xFFD9B98Cu };   // the MASTER section
inline const juce::Colour space { 0xFF6EC8FFu };    // the skin's accent until an editor sets its own
inline const juce::Colour compare { 0xFFFF6B5Bu };  // the compare key's lamp
} // namespace ui::colours
