#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing the artwork, which is made at twice the screen resolution.
namespace art
{

// Stretches a framed image over dest without distorting its frame: `border` image pixels on each
// side stay as they are (at half size); the edges and the centre stretch. Sets the opacity to 1.
void nine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> dest, int border);

// Fills area with the image repeated at half size, the pattern anchored at origin. Leaves the image
// fill selected.
void tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Point<float> origin);

// Draws a picture cached at the scale it is shown at, stretched over area as Graphics::drawImage
// does, but only the part the clip shows: JUCE builds its clip mask over the whole of an image it
// draws, which for a large picture under a small repaint costs more than the pixels themselves.
void drawCached (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

// The same, only over part, in the same units as area.
void drawCached (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                 juce::Rectangle<int> part);

} // namespace art
