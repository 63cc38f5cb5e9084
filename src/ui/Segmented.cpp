/*
 * Shows a choice parameter as a row of keys and sends clicks, arrow keys and screen-reader presses
 * back to it. These inputs meet in choose(), which writes to the parameter and leaves `selected`
 * alone. The attachment's callback then stores the new index and repaints, so a change made by the
 * host takes the same way in. Painting and the accessors' checked state both read `selected`.
 */
#include "ui/Segmented.h"

#include "TavroArt.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
#include "ui/Keys.h"
#include "ui/Palette.h"

namespace ui
{

// An invisible radio button over one segment: what a screen reader sees of the switch.
class Segmented::SegmentAccessor : public juce::Component
{
public:
    SegmentAccessor (Segmented& ownerIn, int indexIn) : owner (ownerIn), index (indexIn)
    {
        // Clicks and moves fall through to the Segmented underneath, which does its own hit test;
        // otherwise the accessors covering it would swallow them.
        setInterceptsMouseClicks (false, false);
        setTitle (owner.labels[index]);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Handler : juce::AccessibilityHandler
        {
            explicit Handler (SegmentAccessor& s)
                : AccessibilityHandler (s, juce::AccessibilityRole::radioButton,
                                        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                [&s] { s.owner.choose (s.index); })),
                  segment (s)
            {
            }

            juce::AccessibleState getCurrentState() const override
            {
                // The checked state is worked out from the owner at each query, so the accessors
                // hold no copy that could go stale.
                auto state = AccessibilityHandler::getCurrentState().withCheckable();
                return segment.owner.selected == segment.index ? state.withChecked() : state;
            }

            SegmentAccessor& segment;
        };

        return std::make_unique<Handler> (*this);
    }

    Segmented& owner;
    const int index;
};

Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labelTexts, juce::Colour accentColour)
    : labels (labelTexts)
    , accent (accentColour)
    , attachment (parameter, [this] (float value) {
        // The attachment passes the parameter's real value, not the normalised one, so 2.0 selects
        // the third label. A value beyond the labels is stored as it is, and then no key is drawn
        // pressed.
        selected = juce::roundToInt (value);
        repaint();
        // There may be no handler, for instance while the component is not in a window.
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    })
{
    setTitle (parameter.getName (64));
    setWantsKeyboardFocus (true);

    for (int i = 0; i < labels.size(); ++i)
        addAndMakeVisible (accessors.add (new SegmentAccessor (*this, i)));

    // Runs the callback once with the current value; until then `selected` is just its default of
    // 0. It comes last so that the callback finds the component fully set up.
    attachment.sendInitialUpdate();
}

Segmented::~Segmented() = default;

int Segmented::indexAt (int x) const
{
    const int n = labels.size();
    if (n == 0)
        return -1;
    // Three labels over 300 pixels put x = 100 in segment 1 and x = 299 in segment 2. A position
    // outside the component is clamped to the nearest end, and a width of zero counts as 1 to
    // avoid dividing by it.
    return juce::jlimit (0, n - 1, n * x / std::max (getWidth(), 1));
}

void Segmented::choose (int index)
{
    // Callers may pass an index off either end, as the arrow keys do; it is ignored, so the
    // selection does not wrap. Choosing the selected key again sends no gesture to the host.
    if (index >= 0 && index < labels.size() && index != selected)
        attachment.setValueAsCompleteGesture ((float) index);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    hovered = indexAt (e.x);
    repaint();
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    if (! labels.isEmpty())
        choose (indexAt (e.x));
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    // This has to come first: isKeyCode compares the key code without its modifiers, so Ctrl+Right
    // would otherwise move the selection.
    if (isHostShortcut (key))
        return false;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        choose (selected - 1);
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        choose (selected + 1);
    else
        return false;
    // An arrow counts as used even at the end of the row, where choose() changes nothing.
    return true;
}

void Segmented::resized()
{
    const int n = labels.size();
    // Each width is the difference of two rounded edges, so the accessors meet without gaps: 100
    // pixels for 3 labels give 33, 33 and 34. The labels must keep the count they had in the
    // constructor, which made one accessor for each.
    for (int i = 0; i < n; ++i)
        accessors[i]->setBounds (i * getWidth() / n, 0, (i + 1) * getWidth() / n - i * getWidth() / n, getHeight());
}

std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xFF0B0B0Cu));
    g.fillRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.drawLine (4.5f, h - 1.0f, w - 4.5f, h - 1.0f, 1.0f);

    const int n = labels.size();
    if (n == 0)
        return;

    const auto lit = accent.interpolatedWith (colours::lamp, 0.55f);
    // At a width of 301 with 3 labels the pitch is 100 and a key is 96 wide, which leaves 4 pixels
    // between keys and 2.5 at both ends.
    const float pitch = (w - 1.0f) / (float) n;
    const float cw = std::max (pitch - 4.0f, 0.0f), ch = std::max (h - 6.0f, 0.0f);
    const auto font = engraved (ch < 22.0f ? 9.5f : 10.5f, true, 0.1f);
    const auto up = juce::ImageCache::getFromMemory (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    const auto down = juce::ImageCache::getFromMemory (TavroArt::button_down_png, TavroArt::button_down_pngSize);

    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> cell ((float) i * pitch + 2.5f, 3.0f, cw, ch);
        const bool isSelected = i == selected;

        // The artwork reaches 1.5 pixels past the cell on each side, which narrows the gap between
        // neighbouring keys to 1 pixel.
        art::nine (g, isSelected ? down : up, cell.expanded (1.5f), 22);

        if (! isSelected && i == hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
            g.fillRoundedRectangle (cell, 3.5f);
        }

        if (isSelected)
        {
            // The lamp is built from back to front: a faint wash over the key, a soft halo, then
            // the bright bar over the middle half of the key. The halo reaches 1.5 pixels past the
            // bar on each side.
            g.setColour (lit.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (cell.getX() + 1.5f, 4.5f, std::max (cw - 3.0f, 0.0f), std::max (ch - 3.0f, 0.0f), 3.5f);
            g.setColour (lit.withAlpha ((juce::uint8) 0x66));
            g.fillRoundedRectangle (cell.getX() + 0.25f * cw - 1.5f, 4.5f, 0.5f * cw + 3.0f, 5.0f, 1.5f);
            g.setColour (lit);
            g.fillRoundedRectangle (cell.getX() + 0.25f * cw, 6.0f, 0.5f * cw, 2.0f, 1.0f);
        }

        // Pressed keys carry their caption a little lower.
        const float top = isSelected ? 4.5f : 3.0f;
        g.setFont (font);
        // A dark copy one pixel lower goes first, so that the coloured caption lands on top and
        // looks engraved.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.drawText (labels[i], juce::Rectangle<float> (cell.getX(), top + 1.0f, cw, ch), juce::Justification::centred, false);
        g.setColour (isSelected ? lit : (i == hovered ? colours::text : colours::dim));
        g.drawText (labels[i], juce::Rectangle<float> (cell.getX(), top, cw, ch), juce::Justification::centred, false);
    }
}

} // namespace ui
