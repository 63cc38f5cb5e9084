#pragma once

#include "Canvas.h"

namespace artgen
{

// Surfaces (opaque textures)
Artwork drawPowder();
Artwork drawRackPlate();
Artwork drawWood();

// Light and glass overlays (constant colour, alpha only)
Artwork drawGlass();
Artwork drawMeterGlow();
Artwork drawLampGlow();

// Round controls
Artwork drawChickenHead();
Artwork drawBronzeKnob();
Artwork drawRackKnob();
Artwork drawScrew();

// Panel furniture
Artwork drawBezel();
Artwork drawRecess();
Artwork drawKey (bool pressed);
Artwork drawLampOff();

// The application icon at 48, 128 and 256 px (tavro-phaser-SIZE.png).
std::vector<Artwork> drawAppIcons();

// Everything on a mid-grey background at 1x and 0.5x, plus the plate tiled, for looking at.
juce::Image makeContactSheet (const std::vector<Artwork>& all);

} // namespace artgen
