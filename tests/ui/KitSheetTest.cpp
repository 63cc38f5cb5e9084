// The kit sheet: every component of the rack kit in its states, at 1x and 2x, saved as PNGs in the
// build tree (pictures/kit-sheet-1x.png, -2x.png) for anyone to look at.

#include <gtest/gtest.h>

#include "TavroArt.h"
#include "editor/Accents.h"
#include "editor/ChickenLook.h"
#include "editor/LfoLamps.h"
#include "support/Harness.h"
#include "support/Pixels.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
#include "ui/Key.h"
#include "ui/Knob.h"
#include "ui/LevelMeter.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"
#include "ui/Segmented.h"
#include "ui/TandemLook.h"

namespace
{
// A plate with the kit's components laid out in rows.
class KitSheet : public juce::Component
{
public:
    explicit KitSheet (PhaserProcessor& p) : processor (p)
    {
        // The skin is one object for the whole process, so these values stay in place after the
        // sheet is destroyed.
        skinStore().plate = true;
        skinStore().lightPlate = false;
        skinStore().ink = juce::Colour (0xFFF4ECFFu);
        skinStore().inkDim = juce::Colour (0xFFCBBDE6u);
        skinStore().accent = kAccent;
        skinStore().lamp = kLamp;
        chicken.knobImage = juce::ImageCache::getFromMemory (TavroArt::phaser_chicken_png, TavroArt::phaser_chicken_pngSize);
        // Children without a look of their own inherit this one from their parent.
        setLookAndFeel (&rack);

        // Knobs at several values; the last one disabled.
        const float values[] = { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f, 60.0f };
        for (int i = 0; i < 6; ++i)
        {
            // Unbound, so that each shows its own value.
            auto* knob = knobs.add (new ui::Knob (nullptr, i < 5 ? "Depth" : "Disabled", kMotion, false));
            // A look set on the slider itself takes precedence over the inherited rack look.
            knob->slider.setLookAndFeel (&chicken);
            // The range must come before the value, because setValue limits the value to the range
            // in force.
            knob->slider.setRange (0.0, 100.0, 0.1);
            knob->slider.setValue (values[i]);
            knob->setBounds (20 + i * 110, 50, 100, 150);
            knob->setEnabled (i < 5);
            addAndMakeVisible (knob);
        }

        // Keys: up, on, up with the mouse over it.
        const char* keyTexts[] = { "COMPARE", "GAIN MATCH", "TEMPO SYNC" };
        for (int i = 0; i < 3; ++i)
        {
            auto* key = keys.add (new juce::ToggleButton (keyTexts[i]));
            key->setColour (juce::ToggleButton::tickColourId, i == 0 ? ui::colours::compare : (i == 1 ? ui::colours::master : kMotion));
            // The mouse-over state of the third key is not set here but in the test, after
            // construction.
            key->setToggleState (i == 1, juce::dontSendNotification);
            key->setBounds (20 + i * 180, 230, 170, 30);
            addAndMakeVisible (key);
        }

        // Switches with each segment selected in turn.
        for (int i = 0; i < 5; ++i)
        {
            // All five rows are bound to the same parameter, so their differing selections have to
            // be written in by the test.
            auto* keysRow = switches.add (new ui::Segmented (harness::parameter (p, "shape"), { "SINE", "TRI", "ANALOG", "RANDOM", "ENV" }, kMotion));
            keysRow->setBounds (20, 280 + i * 36, 306, 28);
            addAndMakeVisible (keysRow);
        }
        // This row goes in after the five shape rows and so has index 5. The test's loop over
        // indices 0 to 4 relies on that order.
        auto* stages = switches.add (new ui::Segmented (harness::parameter (p, "stages"), { "4", "6", "8", "12", "16", "24" }, kChar));
        stages->setBounds (350, 280, 348, 28);
        // Written straight into the field, since no mouse moves over the sheet.
        stages->hovered = 4;
        addAndMakeVisible (stages);

        // Meters and lamps at several levels.
        const float levels[] = { -60.0f, -24.0f, -6.0f, 0.0f, 6.0f };
        for (int i = 0; i < 5; ++i)
        {
            auto* meter = meters.add (new ui::LevelMeter());
            meter->label = i % 2 == 0 ? "IN" : "OUT";
            meter->levelDb = levels[i];
            meter->setBounds (350, 330 + i * 19, 284, 16);
            addAndMakeVisible (meter);
        }
        for (int i = 0; i < 3; ++i)
        {
            auto* row = lamps.add (new LfoLamps());
            // The three rows show 0.15, 0.45 and 0.75.
            row->shown = (float) i * 0.3f + 0.15f;
            row->setBounds (720 + i * 210, 230, 200, 44);
            addAndMakeVisible (row);
        }

        // Action keys: up, dimmed, held, and one of two captions lit.
        const std::pair<const char*, juce::StringArray> actions[] = {
            { "Undo", { "UNDO" } }, { "Redo", { "REDO" } }, { "Held", { "HELD" } }, { "A/B", { "A", "B" } }
        };
        for (int i = 0; i < 4; ++i)
        {
            auto* key = actionKeys.add (new ui::Key (actions[i].first, actions[i].second, kAccent));
            key->setDimmed (i == 1);
            key->held = i == 2;
            // Only the A/B key gets a caption index; the other three get -1.
            key->setLit (i == 3 ? 1 : -1);
            key->setBounds (730 + i * 90, 400, i == 3 ? 84 : 72, 28);
            addAndMakeVisible (key);
        }

        // The children have fixed bounds that do not follow this size, so a component added
        // further right or lower needs a larger sheet.
        setSize (1372, 480);
    }

    // JUCE expects a look to be out of use before it is deleted. The sheet's own pointer sits in
    // the base class, which is destroyed after the member looks, so it must be cleared here.
    ~KitSheet() override
    {
        for (auto* knob : knobs)
            knob->slider.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        // The plate covers the whole sheet and so has to be painted first. JUCE paints the
        // children after this method, on top of the sections.
        art::tile (g, juce::ImageCache::getFromMemory (TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize),
                   getLocalBounds().toFloat(), { 0.0f, 0.0f });
        ui::paintSection (g, { 10, 10, 680, 200 }, "Knobs", "enabled and disabled", kMotion);
        ui::paintSection (g, { 710, 300, 640, 160 }, "Section", "a subtitle that fits", kChar);
        ui::paintSection (g, { 710, 10, 160, 200 }, "Narrow", "a subtitle too long to fit", kMode);
        for (int i = 0; i < 4; ++i)
            rackSlot (g, { 920.0f + (float) i * 40.0f, 60.0f });
        ui::plateText (g, "ENGRAVED PLATE TEXT", { 900.0f, 100.0f, 400.0f, 30.0f }, juce::Justification::centredLeft,
                       ui::engraved (20.0f, true, 0.2f), ui::plateInk());
    }

    // Held by reference, so the processor must outlive the sheet; the test declares it first.
    PhaserProcessor& processor;
    ui::TandemLook rack;
    ChickenLook chicken;
    // The arrays own the components, as addAndMakeVisible does not take ownership. Declared after
    // the looks, they are destroyed before them.
    juce::OwnedArray<ui::Knob> knobs;
    juce::OwnedArray<juce::ToggleButton> keys;
    juce::OwnedArray<ui::Segmented> switches;
    juce::OwnedArray<ui::LevelMeter> meters;
    juce::OwnedArray<LfoLamps> lamps;
    juce::OwnedArray<ui::Key> actionKeys;
};
} // namespace

TEST (KitSheet, RendersEveryComponentInItsStatesAt1xAnd2x)
{
    PhaserProcessor processor;
    KitSheet sheet (processor);
    // Done after construction and before rendering, so that each row shows a different segment.
    for (int i = 0; i < 5; ++i)
        sheet.switches[i]->selected = i;
    sheet.keys[2]->setState (juce::Button::buttonOver);

    const auto x1 = pixels::render (sheet, 1.0f);
    const auto x2 = pixels::render (sheet, 2.0f);
    const juce::File dir (TAVRO_PICTURES_DIR);
    // Saving comes before the checks, so the pictures are there to look at even when one fails.
    pixels::save (x1, dir.getChildFile ("kit-sheet-1x.png"));
    pixels::save (x2, dir.getChildFile ("kit-sheet-2x.png"));

    // The loops below read up to pixel 2x + 1 of the larger image, so a wrong size must end the
    // test here.
    ASSERT_EQ (x2.getWidth(), 2 * x1.getWidth());
    ASSERT_EQ (x2.getHeight(), 2 * x1.getHeight());

    // The same picture at twice the detail: every 2x2 block of the 2x sheet averages to about the
    // 1x pixel in most places.
    int close = 0, total = 0;
    // Every seventh pixel in both directions gives 196 x 69 = 13524 samples.
    for (int y = 0; y < x1.getHeight(); y += 7)
        for (int x = 0; x < x1.getWidth(); x += 7, ++total)
        {
            float sum = 0.0f;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += pixels::brightness (x2.getPixelAt (2 * x + dx, 2 * y + dy));
            // Pixel (7, 7) at 1x is compared with the mean of (14, 14) to (15, 15) at 2x.
            close += std::abs (sum / 4.0f - pixels::brightness (x1.getPixelAt (x, y))) < 0.08f;
        }
    // The tenth left over allows for text and thin edges, which differ between the scales. The
    // cast avoids integer division.
    EXPECT_GT ((double) close / total, 0.9);

    // The lit key glows, the knob faces are ivory.
    const auto knobFace = x1.getPixelAt (20 + 2 * 110 + 50, 50 + 18 + 60);
    // The sample is at (290, 128): halfway across the third knob, which starts at x = 240 and is
    // 100 wide.
    EXPECT_GT (pixels::brightness (knobFace), 0.7f);
}
