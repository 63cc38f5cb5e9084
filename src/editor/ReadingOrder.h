#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Keyboard focus that reads a panel the way a person does: rows from top to bottom, each row from
// left to right. Found from where the controls are, so a new control falls into its place without
// a list to update. A row starts at the highest control not yet placed and takes every control
// whose middle lies within that one's height.
class ReadingOrder : public juce::ComponentTraverser
{
public:
    explicit ReadingOrder (juce::Component& container);

    // Every control in the container that can take keyboard focus now, in reading order.
    static std::vector<juce::Component*> controls (juce::Component& container);

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

private:
    juce::Component* step (juce::Component* current, int direction);

    juce::Component& container;
};
