/*
 * Follows the desktop's keyboard focus and outlines the focused control. The focus callback picks
 * the target and repaints its old and new areas; paint then draws from that stored target.
 */
#include "editor/FocusRing.h"

FocusRing::FocusRing (juce::Component& c, juce::Colour ringColour)
    : container (c)
    , colour (ringColour)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setAccessible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

juce::Rectangle<int> FocusRing::areaOf (juce::Component* c) const
{
    if (c == nullptr || getParentComponent() == nullptr)
        return {};
    // These are the parent's coordinates, yet repaint and paint use them as the ring's own, so the
    // ring must lie at its parent's origin.
    return getParentComponent()->getLocalArea (c, c->getLocalBounds()).expanded (3);
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    const bool ours = focused != nullptr && container.isParentOf (focused);
    const bool byMouse = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    juce::Component* next = ours && ! byMouse ? focused : nullptr;

    if (next == shown.getComponent())
        return;
    // The old area has to be invalidated before shown changes, or the previous ring would stay on
    // screen.
    repaint (areaOf (shown.getComponent()));
    shown = next;
    repaint (areaOf (shown.getComponent()));
}

void FocusRing::paint (juce::Graphics& g)
{
    if (shown == nullptr || ! shown->isShowing())
        return;
    g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (areaOf (shown.getComponent()).toFloat().reduced (0.5f), 5.0f, 1.5f);
}
