#pragma once

#include "ui/TandemLook.h"

// The rack look with pointer knobs: an ivory chicken-head knob that turns over a printed scale.
class ChickenLook : public ui::TandemLook
{
public:
    ChickenLook();
    ~ChickenLook() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;

    juce::Image knobImage;
    juce::Colour tickColour { 0xFFF4ECFFu };
};
