/*
 * Shows the current zoom as a percentage on a small key and runs the onOpen callback when the key
 * is used. A mouse press, Return and both accessibility actions all end in open(), which leaves
 * the zoom itself alone. A new value comes in through setZoom(), and text() words it for the
 * painting and for screen readers alike, so the two agree.
 */
#include "editor/ZoomKey.h"

#include "ui/Drawing.h"
#include "ui/Keys.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

ZoomKey::ZoomKey()
{
    setTitle ("Zoom");
    setTooltip ("Panel size. Right-click the panel for the same choices, or drag the lower right corner");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String ZoomKey::text() const
{
    // Rounded to a whole percent: 1.333 gives 133.3, shown as "133 %".
    return juce::String (juce::roundToInt (zoom * 100.0f)) + " %";
}

void ZoomKey::setZoom (float z)
{
    // An unchanged zoom stops here, so repeated calls cost no repaint and screen readers hear no
    // false change.
    if (juce::approximatelyEqual (z, zoom))
        return;
    zoom = z;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ZoomKey::open()
{
    if (onOpen)
        onOpen();
}

void ZoomKey::mouseDown (const juce::MouseEvent&)
{
    open();
}

void ZoomKey::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void ZoomKey::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

bool ZoomKey::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key press unconsumed, so it can travel on to the parent
    // components.
    if (! key.isKeyCode (juce::KeyPress::returnKey) || ui::isHostShortcut (key))
        return false;
    open();
    return true;
}

void ZoomKey::paint (juce::Graphics& g)
{
    using juce::uint8;
    const auto r = getLocalBounds().toFloat().reduced (0.5f);

    // A small engraved window in the plate: a dark well, a magnifier and the zoom.
    g.setColour (juce::Colours::black.withAlpha ((uint8) (hovering ? 0x66 : 0x4d)));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((uint8) 0x1f));
    g.drawRoundedRectangle (r.translated (0.0f, 0.5f), 4.0f, 1.0f);

    const float cy = r.getCentreY();
    const juce::Point<float> lens (r.getX() + 10.0f, cy - 1.0f);
    g.setColour (ui::plateInkDim());
    g.drawEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (lens), 1.3f);
    // The handle starts on the lens's rim: 2.5 px across and down is about 3.54 px from the
    // centre, against a radius of 3.5.
    g.drawLine (lens.x + 2.5f, lens.y + 2.5f, lens.x + 5.0f, lens.y + 5.0f, 1.6f);

    ui::plateText (g, text(), r.withTrimmedLeft (18.0f), juce::Justification::centred,
                   ui::engraved (10.0f, true, 0.1f), hovering ? ui::plateInk() : ui::plateInkDim());
}

std::unique_ptr<juce::AccessibilityHandler> ZoomKey::createAccessibilityHandler()
{
    // Holds a reference to the key, which is sound because the component owns its accessibility
    // handler.
    struct ZoomText : juce::AccessibilityTextValueInterface
    {
        explicit ZoomText (ZoomKey& k)
            : key (k)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return key.text(); }
        void setValueAsString (const juce::String&) override {}
        ZoomKey& key;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { open(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] { open(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ZoomText> (*this) });
}
