/*
 * Checks the phaser's editor against a real processor: where its controls sit, how they and the
 * parameters drive each other, what a tick redraws, and when the timer runs. Most tests share a
 * fixture whose editor is never put on a screen, so its timer stands still and the tests call
 * timerCallback() themselves after writing to the parameters or to processor.feed(). Tests about
 * construction, windows or lifetime build their own editor, because the moment it is made or shown
 * is what they examine. Positions are exact pixels at 100 % zoom, so a deliberate change of layout
 * has to be repeated here.
 */
#include <gtest/gtest.h>

#include <thread>

#include "editor/Accents.h"
#include "editor/PhaserEditor.h"
#include "support/AllocationCounter.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/Pixels.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

using juce::Rectangle;

namespace
{
// The processor is declared first and the editor is reset in TearDown, so the editor never
// outlives the processor it refers to.
class EditorTest : public testing::Test
{
protected:
    PhaserProcessor processor;
    std::unique_ptr<PhaserEditor> editor;

    void SetUp() override { editor = std::make_unique<PhaserEditor> (processor); }
    void TearDown() override { editor.reset(); }
};
} // namespace

TEST_F (EditorTest, IsARackPanelWithEveryControlWhereItBelongs)
{
    auto& e = *editor;
    // The size at 100 %. A new instance opens at the zoom in the user's settings file, so a test
    // that stores another one must delete that file afterwards.
    EXPECT_EQ (e.getWidth(), 1372);
    EXPECT_EQ (e.getHeight(), 650);
    EXPECT_TRUE (e.isResizable()) << "zoomed by its corner";
    EXPECT_EQ (e.plate.getBounds(), Rectangle<int> (0, 0, 1372, 650));

    // Bounds are relative to the plate. The rate and division knobs share one place on purpose,
    // since sync shows one and hides the other.
    const std::pair<juce::Component*, Rectangle<int>> table[] = {
        { &e.lamps, { 396, 14, 200, 44 } },          { e.presetBar.get(), { 702, 19, 250, 38 } },
        { &e.compareButton, { 968, 23, 160, 30 } },  { &e.gainMatchButton, { 1136, 23, 170, 30 } },
        { &e.sweep, { 70, 118, 1232, 170 } },        { &e.shapeSwitch, { 68, 358, 306, 28 } },
        { &e.rateKnob, { 68, 392, 102, 194 } },      { &e.divKnob, { 68, 392, 102, 194 } },
        { &e.depthKnob, { 170, 392, 102, 194 } },    { &e.centerKnob, { 272, 392, 102, 194 } },
        { &e.syncButton, { 108, 590, 226, 30 } },    { &e.stagesSwitch, { 410, 358, 348, 28 } },
        { &e.feedbackKnob, { 410, 436, 87, 140 } },  { &e.spreadKnob, { 497, 436, 87, 140 } },
        { &e.warmthKnob, { 584, 436, 87, 140 } },    { &e.toneKnob, { 671, 436, 87, 140 } },
        { &e.modeSwitch, { 794, 358, 186, 28 } },    { &e.directionSwitch, { 814, 592, 146, 28 } },
        { &e.stereoKnob, { 827, 392, 120, 196 } },   { &e.meterIn, { 1018, 358, 284, 16 } },
        { &e.meterOut, { 1018, 377, 284, 16 } },     { &e.duckKnob, { 1016, 401, 96, 219 } },
        { &e.mixKnob, { 1112, 401, 96, 219 } },      { &e.outputKnob, { 1208, 401, 96, 219 } },
    };
    for (const auto& [component, bounds] : table)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << bounds.toString();
        EXPECT_EQ (component->getParentComponent(), &e.plate);
    }

    EXPECT_EQ (e.displayArea, Rectangle<int> (56, 74, 1260, 226));
    // Four sections of equal top and height with gaps of 12: the first ends at 56 + 330 = 386 and
    // the next starts at 398. The last ends at 1004 + 312 = 1316, flush with the display above (56
    // + 1260).
    const Rectangle<int> sections[] = { { 56, 312, 330, 320 }, { 398, 312, 372, 320 }, { 782, 312, 210, 320 }, { 1004, 312, 312, 320 } };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (e.sectionAreas[i], sections[i]) << i;
}

TEST_F (EditorTest, QualityKeysSitInTheMasterTitleRowClearOfEveryOtherControl)
{
    auto& e = *editor;
    EXPECT_EQ (e.qualitySwitch.getBounds(), Rectangle<int> (1154, 321, 150, 28));
    EXPECT_EQ (e.qualitySwitch.getParentComponent(), &e.plate);
    // Index 3 is the rightmost section. The keys end at y = 321 + 28 = 349, above the input meter
    // at 358.
    EXPECT_TRUE (e.sectionAreas[3].contains (e.qualitySwitch.getBounds()));
    for (auto* other : e.plate.getChildren())
    {
        // The focus ring spans the plate to draw around whichever control has focus.
        if (other != &e.qualitySwitch && other != &e.focusRing && other->isVisible())
        {
            EXPECT_FALSE (other->getBounds().intersects (e.qualitySwitch.getBounds())) << other->getName();
        }
    }

    EXPECT_EQ (e.qualitySwitch.labels, juce::StringArray ({ "STD", "2X", "4X" }));
    EXPECT_EQ (e.qualitySwitch.getTitle(), "Quality");
    EXPECT_TRUE (e.qualitySwitch.getWantsKeyboardFocus());
    EXPECT_FALSE (e.qualitySwitch.getTooltip().isEmpty());

    // Both ways: the keys set the parameter, and follow it.
    e.qualitySwitch.choose (2);
    // The parameter holds the index of the key: choosing index 2, labelled 4X, sets 2.0.
    EXPECT_EQ (harness::get (processor, "quality"), 2.0f);
    // No tick is played before the check, so the switch has to follow the parameter without help
    // from the timer.
    harness::set (processor, "quality", 1.0f);
    EXPECT_EQ (e.qualitySwitch.selected, 1);
}

TEST_F (EditorTest, KeyInputKeySitsOverTheEnvShapeAndLightsWhenOn)
{
    auto& e = *editor;
    const Rectangle<int> bounds (298, 321, 76, 28);
    EXPECT_EQ (e.keyButton.getBounds(), bounds);
    EXPECT_EQ (e.keyButton.getParentComponent(), &e.plate);
    EXPECT_TRUE (e.sectionAreas[0].contains (bounds)) << "in the MOTION title row";
    // Both end at x = 374: 298 + 76 here, 68 + 306 for the shape switch.
    EXPECT_EQ (bounds.getRight(), e.shapeSwitch.getRight()) << "right above ENV";
    for (auto* other : e.plate.getChildren())
    {
        if (other != &e.keyButton && other != &e.focusRing && other->isVisible())
        {
            EXPECT_FALSE (other->getBounds().intersects (bounds)) << other->getName();
        }
    }

    EXPECT_EQ (e.keyButton.getButtonText(), "KEY");
    EXPECT_EQ (e.keyButton.getTitle(), "Key Input");
    EXPECT_TRUE (e.keyButton.getWantsKeyboardFocus());
    EXPECT_TRUE (e.keyButton.getTooltip().contains ("key input"));
    EXPECT_EQ (e.keyButton.findColour (juce::ToggleButton::tickColourId), kMotion);

    // Both ways: the key sets the parameter, follows it, and its lamp lights when on.
    const auto lamp = [&]
    {
        // The lamp's lens, 15 pixels in from the key's left edge, half way down.
        const auto picture = pixels::render (e);
        // Five by five pixels, x 311 to 315 and y 333 to 337, hence the division by 25. Plate
        // coordinates can be used on a picture of the whole editor because the zoom is 100 %.
        float sum = 0.0f;
        for (int y = bounds.getY() + 12; y < bounds.getY() + 17; ++y)
            for (int x = bounds.getX() + 13; x < bounds.getX() + 18; ++x)
                sum += pixels::brightness (picture.getPixelAt (x, y));
        return sum / 25.0f;
    };
    const float unlit = lamp();
    // The synchronous notification makes the button's listeners run before the call returns, so
    // the parameter can be read on the next line.
    e.keyButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (harness::get (processor, "key"), 1.0f);
    const float lit = lamp();
    EXPECT_GT (lit, unlit + 0.3f) << unlit << " -> " << lit;
    harness::set (processor, "key", 0.0f);
    EXPECT_FALSE (e.keyButton.getToggleState());
}

TEST_F (EditorTest, BindsEveryControlWithItsLookTooltipAndColour)
{
    auto& e = *editor;
    EXPECT_EQ (&e.getLookAndFeel(), &e.rackLook);
    // The knobs' sliders have a look of their own, apart from the one the editor hands down to its
    // other children.
    for (auto* knob : { &e.rateKnob, &e.divKnob, &e.depthKnob, &e.centerKnob, &e.feedbackKnob, &e.spreadKnob, &e.warmthKnob,
                        &e.toneKnob, &e.stereoKnob, &e.duckKnob, &e.mixKnob, &e.outputKnob })
        EXPECT_EQ (&knob->slider.getLookAndFeel(), &e.chickenLook) << knob->caption;
    EXPECT_TRUE (e.chickenLook.knobImage.isValid());

    EXPECT_TRUE ((bool) e.feedbackKnob.slider.getProperties()["bipolar"]);
    EXPECT_TRUE ((bool) e.toneKnob.slider.getProperties()["bipolar"]);
    EXPECT_TRUE ((bool) e.outputKnob.slider.getProperties()["bipolar"]);
    // A property that was never set also converts to false, so a knob that is not bipolar need not
    // say so.
    EXPECT_FALSE ((bool) e.mixKnob.slider.getProperties()["bipolar"]);
    // It stands in for the rate knob under sync, so it carries the same caption.
    EXPECT_EQ (e.divKnob.caption, "Rate");

    EXPECT_EQ (e.compareButton.getTooltip(), "Hear the untouched signal");
    EXPECT_EQ (e.gainMatchButton.getTooltip(), "Keep the output as loud as the input");
    EXPECT_EQ (e.syncButton.getTooltip(), "Lock the sweep to the song tempo and position");
    EXPECT_EQ (e.mixKnob.slider.getTooltip(), "50% gives the classic deep notches; 100% is pure vibrato");
    EXPECT_EQ (e.outputKnob.slider.getTooltip(), "");
    EXPECT_EQ (e.compareButton.findColour (juce::ToggleButton::tickColourId), ui::colours::compare);
    EXPECT_EQ (e.gainMatchButton.findColour (juce::ToggleButton::tickColourId), ui::colours::master);
    EXPECT_EQ (e.syncButton.findColour (juce::ToggleButton::tickColourId), kMotion);
    EXPECT_EQ (e.stagesSwitch.labels, juce::StringArray ({ "4", "6", "8", "12", "16", "24" }));
    EXPECT_EQ (e.meterIn.label, "IN");
    EXPECT_EQ (e.meterOut.label, "OUT");

    // The skin is reached through a free function and not through the editor; EditorLifetime
    // checks that it is still set once the editors are gone.
    const auto& skin = skinStore();
    EXPECT_TRUE (skin.plate);
    EXPECT_FALSE (skin.lightPlate);
    EXPECT_EQ (skin.ink, juce::Colour (0xFFF4ECFFu));
    EXPECT_EQ (skin.accent, kAccent);
    EXPECT_EQ (skin.lamp, kLamp);

    // The controls reach the parameters.
    e.mixKnob.slider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (harness::get (processor, "mix"), 80.0f);
    e.compareButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (harness::get (processor, "compare"), 1.0f);
}

TEST_F (EditorTest, LampsFollowTheSweepOnALogScale)
{
    // Positions run from 0 at 60 Hz to 1 at 8000 Hz as ln(hz / 60) / ln(8000 / 60), and
    // frequencies outside stop at the ends. For 693 Hz that is 2.446 / 4.893 = 0.5.
    EXPECT_EQ (PhaserEditor::lampPosition (19.0f), 0.0f);
    EXPECT_EQ (PhaserEditor::lampPosition (60.0f), 0.0f);
    EXPECT_NEAR (PhaserEditor::lampPosition (8000.0f), 1.0f, 1e-6f);
    EXPECT_EQ (PhaserEditor::lampPosition (20000.0f), 1.0f);
    EXPECT_NEAR (PhaserEditor::lampPosition (std::sqrt (60.0f * 8000.0f)), 0.5f, 1e-5f)
        << "the middle, 693 Hz";
    // 120 Hz lies one octave above the zero point, so its position is the size of an octave: 0.693
    // / 4.893, about 0.142.
    for (float hz : { 100.0f, 400.0f, 2000.0f })
        EXPECT_NEAR (PhaserEditor::lampPosition (2.0f * hz) - PhaserEditor::lampPosition (hz),
                     PhaserEditor::lampPosition (120.0f), 1e-5f)
            << "an octave is the same step anywhere, " << hz << " Hz";

    auto& e = *editor;
    // Both start from a known 0, whatever the constructor left in them. With the target at 1 the
    // ticks give 0.5 and then 0.75, half of what remains each time.
    e.lamps.smoothed = e.lamps.shown = 0.0f;
    processor.feed().sweepHzA = 8000.0f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.lamps.smoothed, 0.5f) << "half-way each tick";
    EXPECT_FLOAT_EQ (e.lamps.shown, 0.5f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.lamps.shown, 0.75f);

    // Moves of 0.004 or less are not drawn.
    e.lamps.smoothed = e.lamps.shown = 1.0f;
    // 4.8928523 is ln(8000 / 60), the length of the scale, so this is lampPosition turned round to
    // give the frequency for 0.993.
    processor.feed().sweepHzA = 60.0f * std::exp (4.8928523f * 0.993f);  // target 0.993: smoothed moves by 0.0035
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.lamps.shown, 1.0f);
    e.timerCallback();  // now 0.00525 away
    // `smoothed` went from 1 to 0.9965 and then to 0.99475. The threshold is measured from what
    // was last drawn, not from the previous tick, so small moves add up until they show.
    EXPECT_NEAR (e.lamps.shown, 0.99475f, 1e-5f);
}

TEST_F (EditorTest, MetersJumpUpAndFall12DbPerTick)
{
    // The arguments are the level shown now and the new reading. A rise is taken at once, a fall
    // is limited to 1.2 dB a call, and the result stays within -60 to 6 dB.
    EXPECT_EQ (PhaserEditor::meterLevel (-60.0f, -100.0f), -60.0f);
    EXPECT_EQ (PhaserEditor::meterLevel (-60.0f, 10.0f), 6.0f);
    EXPECT_EQ (PhaserEditor::meterLevel (-30.0f, -12.0f), -12.0f);
    EXPECT_FLOAT_EQ (PhaserEditor::meterLevel (0.0f, -100.0f), -1.2f);
    EXPECT_EQ (PhaserEditor::meterLevel (-12.0f, -12.0f), -12.0f) << "a steady level reads steady";
    // The reading is only 0.5 dB lower, less than a full step, so the meter stops at -13 and does
    // not overshoot to -13.7.
    EXPECT_EQ (PhaserEditor::meterLevel (-12.5f, -13.0f), -13.0f);

    auto& e = *editor;
    EXPECT_EQ (e.meterIn.levelDb, -60.0f);
    processor.feed().inputDb = -3.0f;
    processor.feed().outputDb = 12.0f;
    e.timerCallback();
    EXPECT_EQ (e.meterIn.levelDb, -3.0f);
    EXPECT_EQ (e.meterOut.levelDb, 6.0f);
    processor.feed().inputDb = -100.0f;
    e.timerCallback();
    // One step down from the -3 shown before: -3 - 1.2 = -4.2, although the input has dropped to
    // -100.
    EXPECT_FLOAT_EQ (e.meterIn.levelDb, -4.2f);
}

TEST_F (EditorTest, SyncSwapsTheRateKnobForTheDivisionKnob)
{
    auto& e = *editor;
    EXPECT_TRUE (e.rateKnob.isVisible());
    EXPECT_FALSE (e.divKnob.isVisible());

    harness::set (processor, "sync", 1.0f);
    // The swap is made by the tick, not by the parameter change itself.
    e.timerCallback();
    EXPECT_FALSE (e.rateKnob.isVisible());
    EXPECT_TRUE (e.divKnob.isVisible());
}

TEST_F (EditorTest, BarberModeWakesTheDirectionKeysAndDimsTheShapes)
{
    auto& e = *editor;
    // JUCE stores a component's alpha in one byte, so 0.35 reads back as about 0.349; hence the
    // tolerance.
    EXPECT_NEAR (e.directionSwitch.getAlpha(), 0.35f, 0.01f);
    EXPECT_FALSE (e.directionSwitch.isEnabled());
    EXPECT_FLOAT_EQ (e.shapeSwitch.getAlpha(), 1.0f);

    harness::set (processor, "mode", 2.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.directionSwitch.getAlpha(), 1.0f);
    EXPECT_TRUE (e.directionSwitch.isEnabled());
    EXPECT_NEAR (e.shapeSwitch.getAlpha(), 0.35f, 0.01f);
    // The two switches are treated differently: the direction keys are disabled outside barber
    // mode, while the shapes are only dimmed in it and still take clicks.
    EXPECT_TRUE (e.shapeSwitch.isEnabled());
}

TEST_F (EditorTest, KeyTextsSayWhatYouHear)
{
    auto& e = *editor;
    EXPECT_EQ (e.compareButton.getButtonText(), "COMPARE");
    EXPECT_EQ (e.gainMatchButton.getButtonText(), "GAIN MATCH");

    harness::set (processor, "compare", 1.0f);
    harness::set (processor, "gain_match", 1.0f);
    const std::pair<float, const char*> readings[] = { { 1.5f, "MATCH +1.5 dB" }, { -2.0f, "MATCH -2.0 dB" }, { 0.0f, "MATCH +0.0 dB" } };
    for (const auto& [dB, text] : readings)
    {
        // The tick writes the figure into the caption with one decimal and a sign in every case,
        // so zero reads "+0.0".
        processor.feed().gainMatchDb = dB;
        e.timerCallback();
        EXPECT_EQ (e.gainMatchButton.getButtonText(), text);
    }
    EXPECT_EQ (e.compareButton.getButtonText(), "HEARING DRY");
}

TEST (EditorFirstFrame, IsRightBeforeTheFirstTick)
{
    PhaserProcessor processor;
    harness::set (processor, "sync", 1.0f);
    harness::set (processor, "compare", 1.0f);
    harness::set (processor, "mode", 2.0f);

    // The parameters are set before the editor exists and no tick is played, so the constructor
    // itself has to bring the controls up to date.
    PhaserEditor editor (processor);
    EXPECT_TRUE (editor.divKnob.isVisible());
    EXPECT_FALSE (editor.rateKnob.isVisible());
    EXPECT_EQ (editor.compareButton.getButtonText(), "HEARING DRY");
    EXPECT_TRUE (editor.directionSwitch.isEnabled());
}

TEST (EditorTimer, RunsOnlyWhileTheWindowShows)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    EXPECT_FALSE (editor.isTimerRunning()) << "made, but on no screen yet";

    // As a host embeds it: inside a window that is put on the screen, then shown and hidden.
    juce::Component window;
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    // This creates the native window but does not make it visible. The timer needs both, so it
    // starts only with setVisible (true).
    window.addToDesktop (0);
    EXPECT_FALSE (editor.isTimerRunning()) << "the window is not visible yet";
    window.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);

    window.setVisible (false);
    EXPECT_FALSE (editor.isTimerRunning());
    window.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());
    window.removeFromDesktop();
    // Unlike hiding the window, taking it off the desktop may stop the timer a little later, so
    // this check waits where the others look at once.
    EXPECT_TRUE (waitUntil ([&] { return ! editor.isTimerRunning(); })) << "a window taken off the screen";
    window.addToDesktop (0);
    EXPECT_TRUE (editor.isTimerRunning()) << "and put back";
    window.removeFromDesktop();
    // The window does not own the editor. Both are locals, so they are separated before either is
    // destroyed.
    window.removeChildComponent (&editor);
}

// With the host stopped and nothing moving, the tick rests after half a second; a block played, a
// parameter changed from any thread or a key of the panel wakes it. Waking from the audio thread
// allocates nothing.
TEST (EditorTimer, RestsWhileNothingMovesAndWakesForABlockOrAChange)
{
    PhaserProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    PhaserEditor editor (processor);
    juce::Component window;
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (editor.isTimerRunning());

    // Plays ticks by hand until the timer stops, 200 at most; half a second is only about 15 ticks
    // of 33 ms. The `resting` flag must be up as well, since the checks after the block expect to
    // see it cleared.
    auto restAfterQuietTicks = [&] {
        for (int tick = 0; tick < 200 && editor.isTimerRunning(); ++tick)
            editor.timerCallback();
        return ! editor.isTimerRunning() && processor.feed().resting.load();
    };
    ASSERT_TRUE (restAfterQuietTicks()) << "the display, lamps and meters come to rest";

    auto block = harness::makeBuffer (2, 512, [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); });
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    {
        // Counts around processBlock alone: the buffers are made beforehand, and the count is read
        // before any test macro can allocate.
        const ScopedAllocationCount count;
        processor.processBlock (block, midi);
        allocations = count.count();
    }
    // The flag is down as soon as processBlock returns, but the timer may start later, so only the
    // timer is waited for.
    EXPECT_FALSE (processor.feed().resting.load());
    EXPECT_TRUE (waitUntil ([&] { return editor.isTimerRunning(); })) << "a block wakes it";
    // Without a working counter a count of 0 would prove nothing, so the check is skipped.
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations, 0u);
    }
    editor.timerCallback();
    EXPECT_TRUE (editor.isTimerRunning()) << "while blocks come, the tick goes on";

    ASSERT_TRUE (restAfterQuietTicks());
    std::thread automation ([&] { harness::set (processor, "feedback", 40.0f); });
    // Joined first, so the change is complete and the thread gone before the wait begins.
    automation.join();
    EXPECT_TRUE (waitUntil ([&] { return editor.isTimerRunning(); })) << "automation from another thread wakes it";

    ASSERT_TRUE (restAfterQuietTicks()) << "the display glided to the new curve and rests again";
    // Called on this thread and checked without waiting: the timer must be running by the time
    // onPress returns.
    editor.copyKey.onPress();
    EXPECT_TRUE (editor.isTimerRunning()) << "a key of the panel wakes it at once (copy changes no parameter)";

    window.removeFromDesktop();
    window.removeChildComponent (&editor);
}

TEST (EditorLifetime, OpensAndClosesRepeatedlyOverOneProcessor)
{
    PhaserProcessor processor;
    for (int i = 0; i < 5; ++i)
    {
        // createEditorIfNeeded hands over a raw pointer that the caller must delete; the
        // unique_ptr does so at the end of each round.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<PhaserEditor*> (editor.get()), nullptr);
        // Has to come before the delete. JUCE's processor keeps track of its active editor and
        // returns that same one while it is registered, so each round must sign its editor off to
        // get a new one.
        processor.editorBeingDeleted (editor.get());
    }
    EXPECT_TRUE (skinStore().plate) << "the skin keeps its configuration";
}
