// The panel's undo, redo and A/B keys and shortcuts: where they sit, what they do, how they look
// and how keyboard and screen-reader users reach them.

#include <gtest/gtest.h>

#include "editor/PhaserEditor.h"
#include "editor/ReadingOrder.h"
#include "support/Harness.h"
#include "support/Mouse.h"
#include "support/Pixels.h"

using juce::Rectangle;

namespace
{
// Each test gets its own processor and editor, and a session clock that reads `now`. Time stands
// still at 10.0 until a test adds to it, so whether moves count as close together depends on the
// test's arithmetic, not on how fast the machine runs.
class SessionKeys : public testing::Test
{
protected:
    PhaserProcessor processor;
    std::unique_ptr<PhaserEditor> editor;
    double now = 10.0;

    void SetUp() override
    {
        // Set before the editor is built, so a time read during its construction would already
        // come from `now`.
        processor.session.clock = [this] { return now; };
        editor = std::make_unique<PhaserEditor> (processor);
    }
    void TearDown() override { editor.reset(); }

    // Ctrl on Windows and Linux, Cmd on a Mac: JUCE's commandModifier stands for either. The text
    // character is 0, so a match has to come from the key code and the modifiers.
    juce::KeyPress command (int key, bool shift = false)
    {
        return juce::KeyPress (key,
                               juce::ModifierKeys (juce::ModifierKeys::commandModifier |
                                                   (shift ? juce::ModifierKeys::shiftModifier : 0)),
                               0);
    }

    // Each pixel's brightness is weighted by its alpha, and the sum is divided by the whole area,
    // so transparent pixels pull the mean down and a faintly drawn key scores low. Without an area
    // the whole image is measured; it must have at least one pixel.
    static float meanBrightness (const juce::Image& image, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();
        float sum = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                sum += pixels::brightness (c) * c.getFloatAlpha();
            }
        return sum / (float) (area.getWidth() * area.getHeight());
    }

    // In their order from left to right, which the layout test relies on when it compares each key
    // with the one before.
    std::array<ui::Key*, 4> keys()
    {
        return { &editor->undoKey, &editor->redoKey, &editor->slotKey, &editor->copyKey };
    }
};
}  // namespace

TEST_F (SessionKeys, SitAtTheRightOfTheSweepTitleClearOfEveryTabledControl)
{
    auto& e = *editor;
    // The strip of the display above the sweep. With the display at y = 74 and the sweep at 118 it
    // is 44 pixels high, and its centre is x = 56 + 1260 / 2 = 686, which every key must start
    // beyond.
    const auto titleBand = e.displayArea.withBottom (e.sweep.getY());

    // Undo, redo, A/B and copy from left to right in one row, in the right half of the band, each
    // big enough to hit and to read.
    const ui::Key* previous = nullptr;
    for (auto* key : keys())
    {
        EXPECT_GT (key->getX(), titleBand.getCentreX()) << key->getTitle();
        EXPECT_GE (key->getWidth(), 56) << key->getTitle();
        EXPECT_GE (key->getHeight(), 24) << key->getTitle();
        EXPECT_EQ (key->getY(), e.undoKey.getY()) << key->getTitle();
        if (previous != nullptr)
        {
            // getRight() is the first column past a key, so keys that merely touch would be equal
            // here and fail: at least one pixel of gap is required.
            EXPECT_GT (key->getX(), previous->getRight()) << key->getTitle();
        }
        previous = key;
    }

    for (auto* key : keys())
    {
        EXPECT_EQ (key->getParentComponent(), &e.plate);
        EXPECT_TRUE (titleBand.contains (key->getBounds())) << key->getTitle();
        // The other three keys are among these siblings as well. The focus ring is left out, and
        // so is whatever is hidden at the moment, such as the one of the rate and division knobs
        // that is not in use.
        for (auto* other : e.plate.getChildren())
            if (other != key && other != &e.focusRing && other->isVisible())
            {
                EXPECT_FALSE (other->getBounds().intersects (key->getBounds()))
                    << key->getTitle() << " / " << other->getTitle();
            }
    }
}

TEST_F (SessionKeys, TheKeysUndoRedoSwitchAndCopyAndShowWhatThereIsToDo)
{
    auto& e = *editor;
    EXPECT_TRUE (e.undoKey.dimmed) << "a fresh instance has nothing to undo";
    EXPECT_TRUE (e.redoKey.dimmed);
    EXPECT_EQ (e.slotKey.lit, 0);

    // A drag of the depth knob, press to release: one step.
    auto& dial = e.depthKnob.slider;
    const auto down = juce::ModifierKeys::leftButtonModifier;
    dial.mouseDown (mouse::at (dial, { 40.0f, 80.0f }, down));
    for (float y : { 70.0f, 50.0f, 30.0f })
        dial.mouseDrag (mouse::at (dial, { 40.0f, y }, down));
    dial.mouseUp (mouse::at (dial, { 40.0f, 30.0f }, {}));
    const float dragged = harness::get (processor, "depth");
    // Fatal, because the checks below tell the undone value (70) from the redone one (`dragged`)
    // and would prove nothing if the drag had not moved the knob.
    ASSERT_GT (dragged, 70.0f);

    // The editor is on no screen, so its timer does not run; the tick that refreshes the dimming
    // is played by hand throughout.
    e.timerCallback();
    EXPECT_FALSE (e.undoKey.dimmed);
    mouse::click (e.undoKey, 10.0f, 10.0f);
    EXPECT_EQ (harness::get (processor, "depth"), 70.0f);
    e.timerCallback();
    EXPECT_TRUE (e.undoKey.dimmed);
    EXPECT_FALSE (e.redoKey.dimmed);
    // Undo went by mouse, redo goes by the Return key, so both ways of pressing a key are covered.
    EXPECT_TRUE (e.redoKey.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (harness::get (processor, "depth"), dragged);

    e.copyKey.press();  // A onto B
    // Mode changes on A only after the copy, so B still holds mode 0. Reading 0 after the switch
    // shows that B's own settings were loaded and not A's kept.
    e.modeSwitch.choose (2);
    e.slotKey.press();  // to B, which holds the dragged depth in Classic
    e.timerCallback();
    EXPECT_EQ (processor.session.active(), 1);
    EXPECT_EQ (e.slotKey.lit, 1);
    EXPECT_EQ (harness::get (processor, "mode"), 0.0f);
    EXPECT_EQ (harness::get (processor, "depth"), dragged);
    EXPECT_EQ (e.copyKey.getTitle(), "Copy B to A") << "the copy key says which way it copies";
    EXPECT_TRUE (e.copyKey.captions[0].startsWith ("B"));

    // With nothing left to undo the key does nothing, even before its dimming is redrawn.
    while (processor.session.canUndo())
        processor.session.undo();
    // The whole saved state is compared, so a stray change to any stored value would show. The
    // same snapshot is the target of the last undo below.
    const auto before = harness::saveState (processor);
    e.undoKey.press();
    EXPECT_EQ (harness::saveState (processor), before);
    e.timerCallback();
    EXPECT_TRUE (e.undoKey.dimmed);

    // And a step just made can be undone at once, before the dimming catches up.
    e.modeSwitch.choose (1);
    // No tick has run since the mode changed, so the key still looks dead. The press must go by
    // the session's history and not by `dimmed`.
    EXPECT_TRUE (e.undoKey.dimmed);
    e.undoKey.press();
    EXPECT_EQ (harness::saveState (processor), before);
}

TEST_F (SessionKeys, ControlZUndoesAndShiftZOrYRedoWhileOtherKeysGoOnToTheHost)
{
    auto& e = *editor;
    // Two steps, mode 0 to 1 to 2. The clock does not move between them, yet they stay separate:
    // the first undo below lands on 1, not on 0.
    e.modeSwitch.choose (1);
    e.modeSwitch.choose (2);

    // From a focused knob the shortcut passes up to the panel, which acts on it.
    EXPECT_FALSE (e.mixKnob.slider.keyPressed (command ('Z')));
    // JUCE offers a key to the parent when a component returns false; here the parent's turn is
    // played by hand.
    EXPECT_TRUE (e.keyPressed (command ('Z')));
    EXPECT_EQ (harness::get (processor, "mode"), 1.0f);
    EXPECT_TRUE (e.keyPressed (command ('Z', true)));
    EXPECT_EQ (harness::get (processor, "mode"), 2.0f);
    // Back to mode 1, so that Ctrl+Y has something to redo.
    EXPECT_TRUE (e.keyPressed (command ('Z')));
    EXPECT_TRUE (e.keyPressed (command ('Y')));
    EXPECT_EQ (harness::get (processor, "mode"), 2.0f);

    // Near misses: z without Ctrl, Ctrl with other letters, and Ctrl+Alt+Z, where one extra
    // modifier must be enough to refuse. Returning false leaves the key to the host.
    for (const auto& key :
         { juce::KeyPress ('z'), juce::KeyPress (' '), command ('S'), command ('X'),
           juce::KeyPress ('Z', juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier, 0) })
        EXPECT_FALSE (e.keyPressed (key)) << key.getTextDescription();
    EXPECT_EQ (harness::get (processor, "mode"), 2.0f);
}

// Wheel moves of a knob close together are one step; so are its arrow keys.
TEST_F (SessionKeys, WheelAndArrowMovesOfAKnobCloseTogetherAreOneStep)
{
    auto& dial = editor->depthKnob.slider;
    const auto event = mouse::at (dial, { 40.0f, 40.0f }, {});
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    // Five notches at 10.0 to 11.2, 0.3 s apart. The clock then stands at 11.5, and the extra
    // second below puts the first arrow key at 12.5, 1.3 s after the last notch, so it begins a
    // new step.
    for (int i = 0; i < 5; ++i, now += 0.3)
        dial.mouseWheelMove (event, wheel);
    const float afterWheel = harness::get (processor, "depth");
    EXPECT_GT (afterWheel, 70.0f);

    now += 1.0;
    for (int i = 0; i < 3; ++i, now += 0.2)
        dial.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_GT (harness::get (processor, "depth"), afterWheel);

    processor.session.undo();
    EXPECT_EQ (harness::get (processor, "depth"), afterWheel);
    processor.session.undo();
    EXPECT_EQ (harness::get (processor, "depth"), 70.0f);
    // Two undos emptied the history, so the eight moves made exactly two steps.
    EXPECT_FALSE (processor.session.canUndo());
}

TEST_F (SessionKeys, TabReachesThemAndScreenReadersNameThem)
{
    auto& e = *editor;
    const auto order = ReadingOrder::controls (e.plate);
    // A component missing from the order gets the list's length as its index. A missing key
    // therefore fails one of the checks below, as nothing can come after that index.
    const auto at = [&order] (juce::Component* c)
    { return std::find (order.begin(), order.end(), c) - order.begin(); };
    EXPECT_LT (at (&e.gainMatchButton), at (&e.undoKey)) << "after the header";
    EXPECT_EQ (at (&e.redoKey), at (&e.undoKey) + 1);
    EXPECT_EQ (at (&e.slotKey), at (&e.redoKey) + 1);
    EXPECT_EQ (at (&e.copyKey), at (&e.slotKey) + 1);
    EXPECT_LT (at (&e.copyKey), at (&e.shapeSwitch)) << "before the sections";

    // JUCE creates accessibility handlers only for components inside a native window, so the
    // editor needs one for these checks. It is taken down again at the end.
    e.addToDesktop (0);
    const std::pair<ui::Key*, const char*> named[] = {
        { &e.undoKey, "Undo" }, { &e.redoKey, "Redo" }, { &e.slotKey, "A/B" }, { &e.copyKey, "Copy A to B" }
    };
    for (const auto& [key, name] : named)
    {
        auto* handler = key->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << name;
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        EXPECT_EQ (handler->getTitle(), name);
        EXPECT_NE (handler->getActions().contains (juce::AccessibilityActionType::press), false);
    }
    // The title stays "A/B" whichever slot plays; the value is what tells a screen reader which
    // one is active.
    EXPECT_EQ (e.slotKey.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "A");

    EXPECT_TRUE (e.undoKey.getTooltip().contains ("Ctrl+Z"));
    EXPECT_TRUE (e.redoKey.getTooltip().contains ("Ctrl+Shift+Z") &&
                 e.redoKey.getTooltip().contains ("Ctrl+Y"));
    EXPECT_FALSE (e.slotKey.getTooltip().isEmpty());
    EXPECT_FALSE (e.copyKey.getTooltip().isEmpty());
    e.removeFromDesktop();
}

// A dimmed key is drawn fainter than a live one, the lit slot carries its lamp.
TEST_F (SessionKeys, DimmedKeysAreFainterAndTheActiveSlotIsLit)
{
    auto& e = *editor;
    const auto dim = pixels::render (e.undoKey);
    e.modeSwitch.choose (1);
    e.timerCallback();
    const auto live = pixels::render (e.undoKey);
    // Live must beat dim by 30 %: a dimmed mean of 0.10 needs more than 0.13.
    EXPECT_GT (meanBrightness (live), meanBrightness (dim) * 1.3f);

    const auto a = pixels::render (e.slotKey);
    processor.session.switchSlots();
    e.timerCallback();
    const auto b = pixels::render (e.slotKey);
    const int half = e.slotKey.getWidth() / 2;
    // Only the top 12 rows are measured, left half for A and right half for B. Both halves come
    // from the same picture, so no absolute brightness is assumed.
    EXPECT_GT (meanBrightness (a, { 0, 0, half, 12 }), meanBrightness (a, { half, 0, half, 12 }));
    EXPECT_GT (meanBrightness (b, { half, 0, half, 12 }), meanBrightness (b, { 0, 0, half, 12 }));
}
