/*
 * Checks the editor's widgets and look-and-feel code by driving them directly and reading back
 * what they store or draw. The control tests build a PhaserProcessor, bind a widget to one of its
 * parameters, then push changes from either end and look at the other: mouse input should reach
 * the parameter, and a parameter change should reach the widget. The drawing tests render into an
 * image and compare single pixels or small regions with expected colours, within a tolerance.
 * Tests that alter the skin behind skinStore() copy it first and put it back before they end,
 * because that state is shared between tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "editor/ChickenLook.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/HostEars.h"
#include "support/Mouse.h"
#include "support/Pixels.h"
#include "ui/Drawing.h"
#include "ui/Knob.h"
#include "ui/LevelMeter.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"
#include "ui/Segmented.h"
#include "ui/TandemLook.h"

using pixels::distance;

//==============================================================================
TEST (LevelMeter, SegmentsLightUpToTheLevelInTheirColours)
{
    // The 284 pixel width leaves 256 for the segments, which start at x = 28. The segment count
    // and the sampling positions below rest on those two numbers, so they must change together.
    ui::LevelMeter meter;
    meter.label = "IN";
    meter.setSize (284, 16);

    const int n = ui::LevelMeter::segmentCount (256.0f);
    ASSERT_EQ (n, 42);
    const float pitch = 256.0f / (float) n;

    // The four levels cover nothing lit, partly lit, lit up to 0 dB and everything lit: the lowest
    // of the 42 segments sits at about -59.2 dB and the highest at about 5.2 dB.
    for (float level : { -60.0f, -12.0f, 0.0f, 6.0f })
    {
        meter.levelDb = level;
        const auto image = pixels::render (meter);

        for (int i = 0; i < n; ++i)
        {
            // A segment is judged by the level at its centre. The scale spans 66 dB from -60 to
            // +6, so segment 34 is at -60 + 66 * 34.5 / 42 = -5.8 dB and is the first amber one.
            const float segmentDb = ui::LevelMeter::segmentLevel (i, n);
            const auto colour = segmentDb > -0.5f ? juce::Colour (0xFFFF4B3Au)
                                                  : (segmentDb > -6.0f ? juce::Colour (0xFFFFB84Du) : juce::Colour (0xFF9BE06Au));
            // An unlit segment is not black but a quarter of its own colour, laid with alpha 0x8c
            // over the near-black background. The expected value is blended the same way, so a
            // dark red segment still differs from a dark green one.
            const auto dark = pixels::over (juce::Colour ((juce::uint8) (colour.getRed() / 4), (juce::uint8) (colour.getGreen() / 4),
                                                          (juce::uint8) (colour.getBlue() / 4), (juce::uint8) 0x8c),
                                            juce::Colour (0xFF070707u));
            // Samples the middle of the segment, half a pitch in and halfway down the 16 pixel
            // height, to stay clear of gaps and soft edges. The pitch is about 6.1 pixels, so
            // segment 0 is read at x = 31.
            const auto seen = image.getPixelAt ((int) (28.0f + ((float) i + 0.5f) * pitch), 8);
            EXPECT_LT (distance (seen, level >= segmentDb ? colour : dark), 3) << "segment " << i << " at " << level << " dB";
        }
    }

    // At 0 dB the green and amber segments are lit and the red ones dark.
    meter.levelDb = 0.0f;
    const auto image = pixels::render (meter);
    // Segment 37 lies at -60 + 66 * 37.5 / 42 = -1.07 dB and segment 38 at 0.5 dB, so a 0 dB level
    // falls exactly between the last amber and the first red.
    const auto lastAmber = image.getPixelAt ((int) (28.0f + 37.5f * pitch), 8);
    const auto firstRed = image.getPixelAt ((int) (28.0f + 38.5f * pitch), 8);
    EXPECT_LT (distance (lastAmber, juce::Colour (0xFFFFB84Du)), 3);
    EXPECT_GT (distance (firstRed, juce::Colour (0xFFFF4B3Au)), 100);
}

TEST (LevelMeter, NarrowMetersKeepEightSegments)
{
    // The counts fit one segment per 6 pixels, rounded down, with a minimum of eight: 47 / 6 gives
    // 7 and is raised to 8, 53 / 6 gives 8, and 54 / 6 gives 9.
    EXPECT_EQ (ui::LevelMeter::segmentCount (47.0f), 8);
    EXPECT_EQ (ui::LevelMeter::segmentCount (53.0f), 8);
    EXPECT_EQ (ui::LevelMeter::segmentCount (54.0f), 9);
    // Half a segment above the bottom of the scale: 66 dB / 42 / 2 = 33 / 42 dB.
    EXPECT_NEAR (ui::LevelMeter::segmentLevel (0, 42), -60.0f + 33.0f / 42.0f, 1e-5f);
}

//==============================================================================
class SegmentedSwitch : public testing::Test
{
protected:
    // Declaration order matters in this fixture: the parameter reference and the keys both depend
    // on the processor, so it is built first and destroyed last.
    PhaserProcessor processor;
    juce::RangedAudioParameter& shape = harness::parameter (processor, "shape");
    ui::Segmented keys { shape, { "SINE", "TRI", "ANALOG", "RANDOM", "ENV" }, juce::Colour (0xFF6FD3F5u) };

    void SetUp() override { keys.setSize (300, 28); }
};

TEST_F (SegmentedSwitch, FindsTheSegmentUnderTheMouse)
{
    // With 300 pixels and five keys each key is 60 wide, so 59 is still key 0 and 60 is key 1.
    // Positions outside the control are clamped to the nearest end key, which keeps a drag valid
    // after it leaves the component.
    EXPECT_EQ (keys.indexAt (0), 0);
    EXPECT_EQ (keys.indexAt (59), 0);
    EXPECT_EQ (keys.indexAt (60), 1);
    EXPECT_EQ (keys.indexAt (299), 4);
    EXPECT_EQ (keys.indexAt (-25), 0) << "dragged in from the left";
    EXPECT_EQ (keys.indexAt (400), 4);
}

TEST_F (SegmentedSwitch, AClickIsOneCompleteGestureAndTheSelectedKeySendsNothing)
{
    ScopedHostEars ears (processor);

    // 150 / 60 = 2.5, so this lands on key 2. A host records automation between the begin and end
    // of a gesture, so the two must come in pairs.
    mouse::click (keys, 150.0f, 10.0f);
    EXPECT_EQ (harness::get (processor, "shape"), 2.0f);
    EXPECT_EQ (keys.selected, 2);
    EXPECT_EQ (ears.begins, 1);
    EXPECT_EQ (ears.ends, 1);
    EXPECT_GE (ears.changes, 1);

    // 140 / 60 = 2.33 is key 2 again. The counters are cumulative, so staying at 1 shows that this
    // second click opened no gesture at all.
    mouse::click (keys, 140.0f, 10.0f);  // the same key again
    EXPECT_EQ (ears.begins, 1);
    EXPECT_EQ (ears.ends, 1);
}

TEST_F (SegmentedSwitch, FollowsHostAutomation)
{
    // The value is set from another thread, as a host may do. Joining first proves the parameter
    // has already changed, so the next check shows that the widget waits for the message loop and
    // is not touched from the host's thread.
    std::thread host ([this] { shape.setValueNotifyingHost (shape.convertTo0to1 (4.0f)); });
    host.join();
    EXPECT_EQ (keys.selected, 0) << "not before the message loop turns";

    EXPECT_TRUE (waitUntil ([this] { return keys.selected == 4; })) << "the message loop brings it";
}

TEST_F (SegmentedSwitch, TheSelectedKeyIsPressedAndLit)
{
    harness::set (processor, "shape", 1.0f);
    // 250 / 60 = 4.17, so key 4 is hovered while key 1 is selected. Key 4 is also in the unlit
    // list below, which shows that hovering alone does not switch a lamp on.
    keys.mouseMove (mouse::at (keys, { 250.0f, 10.0f }));  // hover over ENV
    const auto image = pixels::render (keys);

    const auto lit = juce::Colour (0xFF6FD3F5u).interpolatedWith (ui::colours::lamp, 0.55f);
    // Drawing uses a pitch of 299 / 5 = 59.8 rather than the 60 of hit testing, and a key is 4
    // pixels narrower than its pitch. The middle of key 1 is then 59.8 + 2.5 + 27.9 = 90.2, read
    // at x = 90.
    const float pitch = 299.0f / 5.0f, cw = pitch - 4.0f;
    const int barX = (int) (pitch + 2.5f + 0.5f * cw);
    EXPECT_LT (distance (image.getPixelAt (barX, 7), lit), 6) << "the lamp bar of the selected key";

    for (int i : { 0, 2, 3, 4 })
        EXPECT_GT (distance (image.getPixelAt ((int) ((float) i * pitch + 2.5f + 0.5f * cw), 7), lit), 60) << "no lamp on key " << i;
    EXPECT_EQ (keys.hovered, 4);
}

TEST_F (SegmentedSwitch, ScreenReadersSeeOneRadioButtonPerKey)
{
    keys.addToDesktop (0);  // accessibility lives on components in a window
    keys.setVisible (true);
    auto* group = keys.getAccessibilityHandler();
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getRole(), juce::AccessibilityRole::group);
    // Asserted rather than expected, because the next step indexes into the list and must not run
    // if it is too short.
    ASSERT_EQ (group->getChildren().size(), 5u);

    auto* tri = group->getChildren()[1];
    EXPECT_EQ (tri->getRole(), juce::AccessibilityRole::radioButton);
    EXPECT_EQ (tri->getTitle(), "TRI");
    EXPECT_FALSE (tri->getCurrentState().isChecked());
    // Pressing through the accessibility action must have the same effect as a click: the
    // parameter moves and the handler's checked state follows at once, with no wait for the
    // message loop.
    tri->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (harness::get (processor, "shape"), 1.0f);
    EXPECT_TRUE (tri->getCurrentState().isChecked());
    keys.removeFromDesktop();
}

//==============================================================================
class KnobTest : public testing::Test
{
protected:
    PhaserProcessor processor;
};

TEST_F (KnobTest, IsBoundToItsParameter)
{
    ui::Knob knob (processor.parameters.find ("depth"), "Depth", juce::Colours::orange, false);
    knob.setSize (100, 190);

    EXPECT_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_EQ (knob.slider.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 70.0);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The travel runs clockwise from 1.25 pi to 2.75 pi, which is 270 degrees. Its middle, 2 pi,
    // points straight up.
    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (knob.slider.getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (knob.slider.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (knob.slider.getMouseDragSensitivity(), 220);
    EXPECT_FALSE (knob.slider.getVelocityBasedMode());
    EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colours::orange);
    EXPECT_FALSE ((bool) knob.slider.getProperties()["bipolar"]);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    // The caption takes the top 18 pixels and the slider the rest: 190 - 18 = 172.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 172));

    // Both directions of the binding are tested. The synchronous notification makes the slider
    // report before setValue returns, so the parameter can be read on the next line.
    knob.slider.setValue (33.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (harness::get (processor, "depth"), 33.3f);
    harness::set (processor, "depth", 12.0f);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 12.0);
}

TEST_F (KnobTest, DoubleClickOrAltClickReturnsToTheDefaultInOneGesture)
{
    ui::Knob knob (processor.parameters.find ("feedback"), "Feedback", juce::Colours::orange, true);
    knob.setSize (100, 190);
    EXPECT_TRUE ((bool) knob.slider.getProperties()["bipolar"]);

    for (bool alt : { false, true })
    {
        // Moves away from the default of 45 so that the reset has something to change. This
        // happens before the listener is created, so it is not counted as part of the gesture.
        harness::set (processor, "feedback", -60.0f);
        ScopedHostEars ears (processor);

        const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
        if (alt)
        {
            // An alt-click resets from a plain press, so it needs the mouse down and up pair,
            // while the double-click goes through its own callback. Both must produce the same
            // value and the same single gesture.
            const auto e = mouse::at (knob.slider, centre, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
            knob.slider.mouseDown (e);
            knob.slider.mouseUp (e);
        }
        else
        {
            knob.slider.mouseDoubleClick (mouse::at (knob.slider, centre, {}, 2));
        }

        EXPECT_FLOAT_EQ (harness::get (processor, "feedback"), 45.0f) << (alt ? "alt-click" : "double-click");
        EXPECT_EQ (ears.begins, 1);
        EXPECT_EQ (ears.ends, 1);
    }
}

TEST_F (KnobTest, AnUnknownParameterLeavesTheKnobUnbound)
{
    ui::Knob knob (processor.parameters.find ("nothing"), "Nothing", juce::Colours::orange, false);
    // The range 0 to 10 is the stock juce::Slider default, which shows that nothing was attached.
    // Comparing the whole saved state also catches a write to a wrong parameter.
    EXPECT_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_EQ (knob.slider.getMaximum(), 10.0);
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());

    const auto before = harness::saveState (processor);
    knob.slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (harness::saveState (processor), before);
}

TEST_F (KnobTest, ShortKnobsAndDisabledCaptions)
{
    ui::Knob knob (processor.parameters.find ("mix"), "Mix", juce::Colours::orange, false);
    knob.setSize (80, 12);
    // 12 pixels is less than the 18 the caption takes, so the slider's height must stop at 0
    // instead of going negative.
    EXPECT_EQ (knob.slider.getHeight(), 0);

    // The caption is bright when enabled, dim at half alpha when the knob or a parent is disabled.
    auto& skin = skinStore();
    const auto saved = skin;
    skin.plate = true;
    skin.ink = juce::Colours::white;
    // Both inks are white, so any difference in brightness between the two renders comes from the
    // alpha and not from a change of colour.
    skin.inkDim = juce::Colours::white;

    juce::Component parent;
    parent.setSize (80, 60);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 80, 60);

    auto captionLight = [&] {
        // Renders over black and takes the brightest pixel of the caption rows. Antialiased edges
        // are darker than the ink, so the maximum is the best measure of its strength: white at
        // half alpha over black gives about 0.5.
        const auto image = pixels::render (knob, 1.0f, juce::Colours::black);
        float most = 0.0f;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 80; ++x)
                most = std::max (most, pixels::brightness (image.getPixelAt (x, y)));
        return most;
    };

    const float enabled = captionLight();
    // Only the parent is disabled here. A JUCE component counts as disabled when any ancestor is,
    // and the caption has to follow that too.
    parent.setEnabled (false);
    const float disabled = captionLight();
    skin = saved;

    EXPECT_GT (enabled, 0.85f);
    EXPECT_NEAR (disabled, 0.5f, 0.08f);
}

//==============================================================================
TEST (TandemLook, ColoursTheStockWidgets)
{
    ui::TandemLook look;
    EXPECT_EQ (look.findColour (juce::Slider::textBoxTextColourId), ui::colours::text);
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (look.findColour (juce::TextEditor::backgroundColourId), ui::colours::well);
    EXPECT_EQ (look.findColour (juce::ComboBox::arrowColourId), ui::colours::copper);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF1A1A1Bu));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), ui::colours::copper.withAlpha ((juce::uint8) 0x4c));
    EXPECT_EQ (look.findColour (juce::TooltipWindow::outlineColourId), ui::colours::copper.withAlpha ((juce::uint8) 0x80));

    juce::Label label;
    label.setFont (juce::FontOptions (30.0f));
    // The label asks for 30 but the look answers 12.5, so label text keeps one size whatever the
    // widget sets.
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 12.5f);
}

TEST (TandemLook, AToggleKeyThatIsOnShowsItsLampAndBrightText)
{
    ui::TandemLook look;
    juce::ToggleButton button ("Compare");
    button.setLookAndFeel (&look);
    button.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    button.setSize (160, 30);

    // Lamp centre: 1 + max(0.55 H, 12), 1 + H / 2 with H = 28.
    const juce::Point<int> lamp (1 + 16, 15);
    const auto off = pixels::render (button);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = pixels::render (button);
    // Calls the drawing method directly to pass the hover flag, since no real mouse is over the
    // button. It has to run while the button is toggled on.
    const auto hoveredOn = [&] {
        juce::Image image (juce::Image::ARGB, 160, 30, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, button, true, false);
        return image;
    }();
    // The button does not own the look, so it lets go of it once the last image has been drawn.
    button.setLookAndFeel (nullptr);

    EXPECT_GT (pixels::brightness (on.getPixelAt (lamp.x + 2, lamp.y + 1)), pixels::brightness (off.getPixelAt (lamp.x + 2, lamp.y + 1)) + 0.3f)
        << "the lamp glows";
    const auto glowColour = on.getPixelAt (lamp.x + 3, lamp.y + 2);
    EXPECT_GT (glowColour.getRed(), glowColour.getBlue() + 60) << "in the warm mix of the tick colour and lamp";

    auto brightestText = [] (const juce::Image& image) {
        float most = 0.0f;
        for (int y = 8; y < 22; ++y)
            for (int x = 40; x < 150; ++x)
                most = std::max (most, pixels::brightness (image.getPixelAt (x, y)));
        return most;
    };
    EXPECT_GT (brightestText (on), brightestText (off) + 0.1f) << "text in the light colour when on";
    // Row 4 lies above the rows searched for text, so this pixel shows the key's plain surface,
    // where a hover tint would be visible.
    EXPECT_EQ (on.getPixelAt (80, 4), hoveredOn.getPixelAt (80, 4)) << "no hover tint while on";
}

TEST (ChickenLook, PointerKnobOverAScaleDimmedWhenDisabled)
{
    ChickenLook look;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setSize (100, 100);

    auto draw = [&] {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Position 0.5 with these angles points straight up, which is why the tick is looked for
        // directly above the centre.
        look.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 1.25f * juce::MathConstants<float>::pi,
                               2.75f * juce::MathConstants<float>::pi, slider);
        return image;
    };

    // Without artwork: a plain cream disc.
    auto plain = draw();
    EXPECT_LT (distance (plain.getPixelAt (50, 50), juce::Colour (0xFFECE4CEu)), 2);
    // The scale: the top tick (the middle of the travel) at 0.8 to 0.95 R above the centre.
    EXPECT_GT (pixels::brightness (plain.getPixelAt (50, 50 - 41)), 0.6f);

    // With a white knob body (radius 0.231 of the width, as in the artwork), disabled draws it at 60 %.
    look.knobImage = juce::Image (juce::Image::ARGB, 64, 64, true);
    {
        // The inner scope ends the drawing before the image is used. The disc's radius is 0.231 *
        // 64 = 14.8 pixels around the middle of the 64 pixel image.
        juce::Graphics g (look.knobImage);
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (2.0f * 0.231f * 64.0f, 2.0f * 0.231f * 64.0f).withCentre ({ 32.0f, 32.0f }));
    }
    const auto enabled = draw();
    slider.setEnabled (false);
    const auto disabled = draw();

    EXPECT_GT (pixels::brightness (enabled.getPixelAt (50, 50)), 0.97f);
    // White at 60 % over the black background gives 0.6. If the cream disc were still drawn
    // beneath the artwork, the result would be far brighter, at about 0.96.
    EXPECT_NEAR (pixels::brightness (disabled.getPixelAt (50, 50)), 0.6f, 0.05f);
    EXPECT_EQ (enabled.getPixelAt (50, 50 - 41), disabled.getPixelAt (50, 50 - 41)) << "the scale is unchanged";
}

//==============================================================================
TEST (EngravedText, HasAShadowOneUnitBelow)
{
    auto& skin = skinStore();
    const auto saved = skin;
    skin.plate = true;
    skin.lightPlate = false;

    // Draws a green letter on mid grey, so a darker shadow and a lighter highlight both stand out
    // from the background. It writes lightPlate into the shared skin, so the skin may only be
    // restored after both calls.
    auto bottomRows = [] (bool lightPlate) {
        skinStore().lightPlate = lightPlate;
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF808080u));
        ui::plateText (g, "I", { 0.0f, 0.0f, 60.0f, 40.0f }, juce::Justification::centred, ui::uiFont (24.0f, true),
                       juce::Colour (0xFF00FF00u));
        // The lowest row with the text's green, and what lies below it.
        int last = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                if (image.getPixelAt (x, y).getGreen() > 200 && image.getPixelAt (x, y).getRed() < 100)
                    last = y;
        return std::make_pair (last, image.getPixelAt (30, last + 1));
    };

    const auto [dark, belowDark] = bottomRows (false);
    const auto [light, belowLight] = bottomRows (true);
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // pass the altered skin on to later tests.
    skin = saved;

    ASSERT_GT (dark, 0);
    EXPECT_LT (pixels::brightness (belowDark), 0.35f) << "a dark shadow under the text";
    EXPECT_GT (pixels::brightness (belowLight), 0.65f) << "a light highlight on a light plate";
    // The letter itself must not move when the plate changes; only the colour of the row beneath
    // it does.
    EXPECT_EQ (dark, light);
}

TEST (SectionPanel, LeavesOutASubtitleThatDoesNotFitAndCopesWithTinyPanels)
{
    auto paint = [] (int width, const juce::String& subtitle) {
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        ui::paintSection (g, { 0, 0, width, 60 }, "Motion", subtitle, juce::Colours::orange);
        return image;
    };

    // The same text is drawn in a 400 and a 170 pixel panel. The narrow one is compared with a
    // panel that has no subtitle, so even a clipped or shortened subtitle would show as extra
    // pixels.
    const auto wide = paint (400, "live notches");
    const auto narrow = paint (170, "live notches");
    const auto none = paint (170, {});
    EXPECT_GT (pixels::countDiffering (wide, { 140, 14, 150, 22 }, juce::Colours::black), 20) << "the subtitle is drawn";
    EXPECT_EQ (pixels::countDiffering (narrow, { 0, 0, 170, 60 }, juce::Colours::black),
               pixels::countDiffering (none, { 0, 0, 170, 60 }, juce::Colours::black))
        << "and left out where it does not fit";

    const auto tiny = paint (30, "live notches");
    // The region starts at x = 30, just past the right edge of the panel, so it catches a title
    // that spills out.
    EXPECT_EQ (pixels::countDiffering (tiny, { 30, 12, 40, 24 }, juce::Colours::black), 0) << "the title has no room";

    juce::Image frameOnly (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (frameOnly);
        g.fillAll (juce::Colours::black);
        ui::paintSection (g, { 0, 0, 100, 60 }, {}, "ignored", juce::Colours::orange);
    }
    // The checked area stays 10 pixels inside the frame. It also shows that a subtitle without a
    // title is not drawn.
    EXPECT_EQ (pixels::countDiffering (frameOnly, { 10, 10, 80, 40 }, juce::Colours::black), 0) << "an empty title: the frame only";
}
