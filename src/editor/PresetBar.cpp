#include "editor/PresetBar.h"

#include "TavroArt.h"
#include "ui/Drawing.h"
#include "ui/Keys.h"
#include "ui/Palette.h"

namespace presets
{
namespace
{
const char* const kTooltip = "Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.";
constexpr float kEditedTolerance = 1e-4f;

// The recessed frame: corners of `border` image pixels drawn at half scale, edges and centre
// stretched, each piece covering exactly its own rectangle.
void drawFrame (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, int border)
{
    if (! image.isValid())
        return;

    const float d = (float) border / 2.0f;
    const int W = image.getWidth(), H = image.getHeight();
    const float xs[] = { r.getX(), r.getX() + d, r.getRight() - d, r.getRight() };
    const float ys[] = { r.getY(), r.getY() + d, r.getBottom() - d, r.getBottom() };
    const int sxs[] = { 0, border, W - border, W };
    const int sys[] = { 0, border, H - border, H };

    g.setOpacity (1.0f);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const float dw = xs[column + 1] - xs[column], dh = ys[row + 1] - ys[row];
            const int sw = sxs[column + 1] - sxs[column], sh = sys[row + 1] - sys[row];
            if (dw <= 0.0f || dh <= 0.0f || sw <= 0 || sh <= 0)
                continue;  // no room between the corners

            const auto piece = image.getClippedImage ({ sxs[column], sys[row], sw, sh });
            if (piece.isValid())
                g.drawImageTransformed (piece, juce::AffineTransform::scale (dw / (float) sw, dh / (float) sh)
                                                   .translated (xs[column], ys[row]));
        }
    }
}
} // namespace

PresetBar::PresetBar (Bank& bankIn, juce::Colour accentIn) : bank (&bankIn), accent (accentIn)
{
    setTooltip (kTooltip);
    setTitle ("Preset");
    setWantsKeyboardFocus (true);
    startTimer (166);
}

PresetBar::~PresetBar()
{
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

int PresetBar::shownPreset() const
{
    const int c = bank->current();
    return c >= 0 && c < bank->size() ? c : -1;
}

juce::String PresetBar::nameLine() const
{
    const int c = shownPreset();
    return c < 0 ? juce::String ("PRESETS") : bank->presetList[(size_t) c].name.toUpperCase();
}

juce::String PresetBar::categoryLine() const
{
    const int c = shownPreset();
    if (c < 0)
        return {};
    return bank->presetList[(size_t) c].category.toUpperCase() + (edited ? "  -  EDITED" : "");
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void PresetBar::loadPreset (int index)
{
    bank->load (index);
    edited = false;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PresetBar::step (int direction)
{
    const int n = bank->size();
    if (n == 0)
        return;

    const int c = shownPreset();
    if (direction < 0)
        loadPreset (c < 0 ? n - 1 : (c + n - 1) % n);
    else
        loadPreset (c < 0 ? 0 : (c + 1) % n);
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (bank->size() == 0)
        return;

    if (e.x <= 29)
        step (-1);
    else if (e.x > getWidth() - 30)
        step (+1);
    else
        showMenu();
}

juce::PopupMenu PresetBar::buildMenu() const
{
    juce::StringArray categories;
    for (const auto& preset : bank->presetList)
        categories.addIfNotAlreadyThere (preset.category);

    const int c = bank->current();
    juce::PopupMenu menu;

    for (const auto& category : categories)
    {
        menu.addSectionHeader (category.toUpperCase());
        for (int i = 0; i < bank->size(); ++i)
            if (bank->presetList[(size_t) i].category == category)
                menu.addItem (i + 1, bank->presetList[(size_t) i].name, true, i == c);
    }
    return menu;
}

void PresetBar::showMenu()
{
    menuOpen = true;
    buildMenu().showMenuAsync (juce::PopupMenu::Options()
                                   .withTargetComponent (this)
                                   .withMinimumWidth (getWidth())
                                   .withMaximumNumColumns (2),
                               [safe = juce::Component::SafePointer<PresetBar> (this)] (int result) {
                                   if (safe != nullptr)
                                       safe->menuChosen (result);
                               });
}

void PresetBar::menuChosen (int result)
{
    menuOpen = false;
    if (result > 0)
        loadPreset (result - 1);
}

bool PresetBar::keyPressed (const juce::KeyPress& key)
{
    if (ui::isHostShortcut (key))
        return false;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        step (-1);
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        step (+1);
    else if (key.isKeyCode (juce::KeyPress::returnKey))
        showMenu();
    else
        return false;  // Space is the host's play key
    return true;
}

bool PresetBar::differsFromLoad() const { return bank->differsFromLoad (kEditedTolerance); }

void PresetBar::timerCallback()
{
    // A menu left open while the editor went away is closed here.
    if (menuOpen && ! isShowing())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuOpen = false;
    }

    const bool nowEdited = differsFromLoad();
    const int c = bank->current();

    if (nowEdited != edited || c != shownIndex)
    {
        edited = nowEdited;
        shownIndex = c;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    using juce::uint8;
    const auto r = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (juce::Colour (0xFF0B0A09u));
    g.fillRoundedRectangle (r.reduced (2.0f), 6.0f);
    drawFrame (g, juce::ImageCache::getFromMemory (TavroArt::recess2_png, TavroArt::recess2_pngSize), r, 28);

    if (hovering)
    {
        g.setColour (accent.withAlpha ((uint8) 0x80));
        g.drawRoundedRectangle (r.reduced (2.5f), 6.0f, 1.0f);
    }

    // The two arrows, always drawn.
    auto zone = r.reduced (4.0f, 0.0f);
    const auto left = zone.removeFromLeft (std::min (26.0f, zone.getWidth()));
    const auto right = zone.removeFromRight (std::min (26.0f, zone.getWidth()));
    const float cy = r.getCentreY();
    juce::Path arrows;
    arrows.addTriangle (left.getCentreX() + 2.7f, cy - 4.5f, left.getCentreX() + 2.7f, cy + 4.5f, left.getCentreX() - 3.6f, cy);
    arrows.addTriangle (right.getCentreX() - 2.7f, cy - 4.5f, right.getCentreX() - 2.7f, cy + 4.5f, right.getCentreX() + 3.6f, cy);
    g.setColour (ui::colours::dim);
    g.fillPath (arrows);

    // Category above, name below; "PRESETS" in the dim colour until a preset is loaded.
    const auto category = categoryLine();
    if (category.isNotEmpty())
    {
        auto band = zone.removeFromTop (std::min (0.42f * zone.getHeight(), zone.getHeight()));
        band.removeFromTop (3.0f);
        g.setFont (ui::engraved (9.0f, true, 0.12f));
        g.setColour (accent.withAlpha ((uint8) 0xD9));
        g.drawText (category, band, juce::Justification::centred, true);
    }

    g.setFont (ui::engraved (13.0f, true, 0.08f));
    g.setColour (shownPreset() < 0 ? ui::colours::dim : ui::colours::text);
    g.drawFittedText (nameLine(), zone.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

// For screen readers: a button whose value is the current preset. Increment and decrement step to
// the next and previous preset; pressing opens the list.
std::unique_ptr<juce::AccessibilityHandler> PresetBar::createAccessibilityHandler()
{
    struct CurrentPreset : juce::AccessibilityValueInterface
    {
        explicit CurrentPreset (PresetBar& b) : bar (b) {}
        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return std::max (0, bar.shownPreset()); }
        void setValue (double v) override { bar.loadPreset (juce::jlimit (0, std::max (0, bar.bank->size() - 1), juce::roundToInt (v))); }
        void setValueAsString (const juce::String&) override {}
        juce::String getCurrentValueAsString() const override
        {
            const int c = bar.shownPreset();
            return c < 0 ? juce::String ("no preset loaded") : bar.bank->presetList[(size_t) c].category + ": " + bar.bank->presetList[(size_t) c].name;
        }
        AccessibleValueRange getRange() const override { return { { 0.0, (double) std::max (1, bar.bank->size() - 1) }, 1.0 }; }
        PresetBar& bar;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { showMenu(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] { showMenu(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<CurrentPreset> (*this) });
}

} // namespace presets
