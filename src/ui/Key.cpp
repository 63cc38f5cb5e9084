/*
 * Turns a click, Return or a screen reader's press into one call of onPress. All three go through
 * press(), which asks isLive() at that moment, so a key that became unavailable after the mouse
 * went down does nothing on release. The setters and mouse handlers change the state and ask for a
 * repaint; paint only reads it.
 */
#include "ui/Key.h"

#include "ui/Segmented.h"

namespace ui
{

Key::Key (const juce::String& title, const juce::StringArray& captionTexts, juce::Colour accentColour)
    : captions (captionTexts)
    , accent (accentColour)
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Key::setCaptions (const juce::StringArray& texts)
{
    if (texts == captions)
        return;
    captions = texts;
    repaint();
}

void Key::setLit (int caption)
{
    // Setting the same caption again neither repaints nor makes a screen reader announce an
    // unchanged value.
    if (caption == lit)
        return;
    lit = caption;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void Key::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

void Key::press()
{
    if (isLive() && onPress)
        onPress();
}

void Key::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click never sets held, so its mouseUp is ignored too.
    if (! isLive() || e.mods.isPopupMenu())
        return;
    held = true;
    repaint();
}

void Key::mouseUp (const juce::MouseEvent& e)
{
    if (! held)
        return;
    // Cleared before press(), so the action finds the key already up. Letting go outside the key
    // cancels the press.
    held = false;
    repaint();
    if (getLocalBounds().contains (e.getPosition()))
        press();
}

void Key::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void Key::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

bool Key::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::returnKey) || key.getModifiers().isAnyModifierKeyDown())
        return false;  // Space among them: the host's play key
    press();
    // Return is used up even when the key is not live and press() did nothing, so it does not go
    // on to the host.
    return true;
}

void Key::paint (juce::Graphics& g)
{
    // A held key shows its caption pressed in; a dimmed one fades into the plate. Hovering a key of
    // two captions lights up the one a click goes to.
    if (dimmed)
        g.beginTransparencyLayer (0.35f);

    // An index of -1 marks no caption. With two captions and lit at 0, hovering passes 1; with lit
    // at 1 or -1 it passes 0.
    if (captions.size() == 1)
        paintKeyRow (g, getLocalBounds().toFloat(), captions, lit, hovering && ! dimmed ? 0 : -1, accent,
                     held ? 0 : -1);
    else
        paintKeyRow (g, getLocalBounds().toFloat(), captions, lit,
                     held || dimmed || ! hovering ? -1 : (lit == 0 ? 1 : 0), accent);

    // dimmed must not change during paint: each layer begun needs its end.
    if (dimmed)
        g.endTransparencyLayer();
}

std::unique_ptr<juce::AccessibilityHandler> Key::createAccessibilityHandler()
{
    struct State : juce::AccessibilityTextValueInterface
    {
        explicit State (Key& k)
            : key (k)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            // Read from the key at each query, so it follows setLit and setCaptions; with none
            // lit, all captions are read out together.
            return key.lit >= 0 ? key.captions[key.lit] : key.captions.joinIntoString (" ");
        }
        void setValueAsString (const juce::String&) override {}
        Key& key;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { press(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<State> (*this) });
}

}  // namespace ui
