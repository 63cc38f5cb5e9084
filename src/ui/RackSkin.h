#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

// How the kit paints: one record for the whole process, configured by the editor and read by every
// paint routine of the kit.
struct RackSkin
{
    bool plate = false;       // the coloured-plate look: plate inks, plate-style panels, bold captions
    bool lightPlate = false;  // a light plate: engravings get white highlights instead of shadows
    juce::Colour ink { 0xFFEEE2C9u };
    juce::Colour inkDim { 0xFFA69A87u };
    juce::Colour accent { 0xFF6EC8FFu };
    juce::Colour lamp { 0xFFFF4A2Au };
    juce::Colour pointer { 0xFFF2EBDCu };
    juce::Image plateImage;
};

// The process-wide skin, built with the values above on first use.
RackSkin& skinStore();

} // namespace ui

using ui::skinStore;
