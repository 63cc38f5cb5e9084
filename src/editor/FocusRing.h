#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The ring around the control that has keyboard focus, drawn over a container's controls. It shows
// once focus has moved by keyboard (Tab, or a control taking it without a click) and hides when a
// click moves it, so mouse users see the panel as it always was.
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    FocusRing (juce::Component& container, juce::Colour colour);
    ~FocusRing() override;

    void paint (juce::Graphics&) override;

    // The control the ring is around now (null when it is hidden).
    juce::Component* target() const { return shown.getComponent(); }

private:
    void globalFocusChanged (juce::Component* focused) override;
    juce::Rectangle<int> areaOf (juce::Component* c) const;

    juce::Component& container;
    juce::Colour colour;
    juce::Component::SafePointer<juce::Component> shown;
};
