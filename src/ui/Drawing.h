#pragma once

#include <juce_graphics/juce_graphics.h>

// The rack's typography and its recurring surfaces: engraved text, rack-ear slots, section panels.
namespace ui
{

juce::Font uiFont (float height, bool bold);
juce::Font engraved (float height, bool bold, float extraKerning);

// Inks of the faceplate: the skin's own when the plate look is on, the palette's otherwise.
juce::Colour plateInk();
juce::Colour plateInkDim();

// Engraved text: a shadow one unit lower (a highlight on a light plate), then the text.
void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, const juce::Font& font, juce::Colour colour);

// The width of a line of text: the union of its glyph bounds.
float textWidth (const juce::Font& font, const juce::String& text);

// A framed panel with an accent bar, an engraved title and, if it fits, a subtitle.
void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent);

} // namespace ui

// A rack-ear slot (a vertical pill) with its screw.
void rackSlot (juce::Graphics& g, juce::Point<float> centre);

namespace ui
{
using ::rackSlot;
}
