#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// The rack's look: stock widgets recoloured in the rack palette, toggle buttons drawn as illuminated
// keys with a lamp, slider value boxes as engraved text.
class TandemLook : public juce::LookAndFeel_V4
{
public:
    TandemLook();
    ~TandemLook() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};

// Draws an image stretched into the square of `side` centred at `centre`; as a mask for the current
// colour when asMask is set. Invalid images draw nothing.
void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float side,
                       bool asMask = false);

} // namespace ui
