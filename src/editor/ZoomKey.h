#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small key on the plate that shows the panel's zoom ("100 %") and opens the zoom menu on a
// click or on Return.
class ZoomKey : public juce::Component, public juce::SettableTooltipClient
{
public:
    ZoomKey();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void setZoom (float zoom);
    juce::String text() const;

    std::function<void()> onOpen;  // shows the zoom menu
    float zoom = 1.0f;
    bool hovering = false;

private:
    void open();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomKey)
};
