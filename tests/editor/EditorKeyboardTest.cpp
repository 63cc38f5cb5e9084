// The editor without a mouse: Tab reads the panel in order, knobs answer their keys as host
// gestures and speak their caption and value, and keys a control does not use reach the host.

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

#include "editor/PhaserEditor.h"
#include "editor/ReadingOrder.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/Pixels.h"

namespace
{
// Every control on the plate a user could focus now, found independently of the traverser.
void focusable (juce::Component& parent, std::set<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
        if (child->isVisible())
        {
            if (child->getWantsKeyboardFocus() && child->isEnabled())
                found.insert (child);
            focusable (*child, found);
        }
}

// The controls Tab visits from the first, in order.
std::vector<juce::Component*> tabOrder (PhaserEditor& editor)
{
    auto traverser = editor.plate.createKeyboardFocusTraverser();
    std::vector<juce::Component*> visited;
    for (auto* c = traverser->getDefaultComponent (&editor.plate); c != nullptr && visited.size() < 100;
         c = traverser->getNextComponent (c))
        visited.push_back (c);
    return visited;
}

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int changes = 0, begins = 0, ends = 0;
};
}  // namespace

TEST (EditorKeyboard, TabVisitsEveryControlOnceInReadingOrder)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    auto& e = editor;

    // Default panel, then Barber mode with tempo sync: the direction keys wake, Div replaces Rate.
    const std::vector<std::vector<juce::Component*>> expected = {
        { &e.zoomKey,           e.presetBar.get(),    &e.compareButton,     &e.gainMatchButton,
          &e.keyButton,         &e.shapeSwitch,       &e.stagesSwitch,      &e.modeSwitch,
          &e.rateKnob.slider,   &e.depthKnob.slider,  &e.centerKnob.slider, &e.feedbackKnob.slider,
          &e.spreadKnob.slider, &e.warmthKnob.slider, &e.toneKnob.slider,   &e.stereoKnob.slider,
          &e.duckKnob.slider,   &e.mixKnob.slider,    &e.outputKnob.slider, &e.syncButton },
        { &e.zoomKey,           e.presetBar.get(),    &e.compareButton,     &e.gainMatchButton,
          &e.keyButton,         &e.shapeSwitch,       &e.stagesSwitch,      &e.modeSwitch,
          &e.divKnob.slider,    &e.depthKnob.slider,  &e.centerKnob.slider, &e.feedbackKnob.slider,
          &e.spreadKnob.slider, &e.warmthKnob.slider, &e.toneKnob.slider,   &e.stereoKnob.slider,
          &e.duckKnob.slider,   &e.mixKnob.slider,    &e.outputKnob.slider, &e.syncButton,
          &e.directionSwitch },
    };

    for (size_t pass = 0; pass < expected.size(); ++pass)
    {
        if (pass == 1)
        {
            harness::set (processor, "mode", 2.0f);
            harness::set (processor, "sync", 1.0f);
            e.timerCallback();
        }

        const auto visited = tabOrder (editor);
        std::set<juce::Component*> all;
        focusable (editor.plate, all);
        EXPECT_EQ (std::set<juce::Component*> (visited.begin(), visited.end()), all)
            << "every control, pass " << pass;
        EXPECT_EQ (visited.size(), all.size()) << "each once, pass " << pass;

        // The known controls in reading order; a control added later may fall in between.
        std::vector<juce::Component*> known;
        for (auto* c : visited)
            if (std::find (expected[pass].begin(), expected[pass].end(), c) != expected[pass].end())
                known.push_back (c);
        EXPECT_EQ (known, expected[pass]) << "pass " << pass;
    }

    // Shift-Tab walks the same way back.
    auto traverser = editor.plate.createKeyboardFocusTraverser();
    EXPECT_EQ (traverser->getPreviousComponent (&e.mixKnob.slider), &e.duckKnob.slider);
    EXPECT_EQ (traverser->getPreviousComponent (&e.zoomKey), nullptr);
}

TEST (EditorKeyboard, KnobsMoveByKeysEachChangeAHostGesture)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    auto& mix = editor.mixKnob.slider;
    auto& parameter = harness::parameter (processor, "mix");
    GestureCounter counter;
    parameter.addListener (&counter);

    harness::set (processor, "mix", 50.0f);
    counter.changes = counter.begins = counter.ends = 0;
    const std::tuple<int, float> keys[] = {
        { juce::KeyPress::upKey, 51.0f },     { juce::KeyPress::rightKey, 52.0f },
        { juce::KeyPress::downKey, 51.0f },   { juce::KeyPress::leftKey, 50.0f },
        { juce::KeyPress::pageUpKey, 60.0f }, { juce::KeyPress::pageDownKey, 50.0f },
        { juce::KeyPress::endKey, 100.0f },   { juce::KeyPress::upKey, 100.0f },
        { juce::KeyPress::homeKey, 0.0f },
    };
    for (const auto& [code, value] : keys)
    {
        EXPECT_TRUE (mix.keyPressed (juce::KeyPress (code))) << code;
        EXPECT_NEAR (harness::get (processor, "mix"), value, 0.051f) << code;
    }
    EXPECT_EQ (counter.changes, 8) << "Up at the top changes nothing";
    EXPECT_EQ (counter.begins, 8) << "one gesture per change";
    EXPECT_EQ (counter.ends, 8);

    // A skewed and a stepped knob move along their travel too: center rises, stages-like rates step.
    auto& center = editor.centerKnob.slider;
    const double before = center.getValue();
    EXPECT_TRUE (center.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_NEAR (center.valueToProportionOfLength (center.getValue()) -
                     center.valueToProportionOfLength (before),
                 0.1, 0.002);

    // Keys a knob does not use go on, changing nothing.
    harness::set (processor, "mix", 50.0f);
    for (const auto& key : { juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('a'),
                             juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0) })
    {
        EXPECT_FALSE (mix.keyPressed (key)) << key.getTextDescription();
        EXPECT_FLOAT_EQ (harness::get (processor, "mix"), 50.0f);
    }
    parameter.removeListener (&counter);
}

// The switches, the preset bar and the zoom key answer their own keys; held with Ctrl or Alt, every
// key goes on to the host and changes nothing (Ctrl+Right on the quality keys is the host's, not 2x).
TEST (EditorKeyboard, SwitchesPresetBarAndZoomKeyLeaveCtrlAndAltToTheHost)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    int zoomMenus = 0;
    editor.zoomKey.onOpen = [&] { ++zoomMenus; };

    // Everything these keys could change: the quality, the shape, the preset, the zoom menu.
    auto now = [&] {
        return std::tuple (harness::get (processor, "quality"), harness::get (processor, "shape"), processor.bank.current(),
                           zoomMenus, editor.presetBar->menuOpen);
    };
    const std::vector<juce::Component*> controls = { &editor.qualitySwitch, &editor.shapeSwitch, editor.presetBar.get(),
                                                     &editor.zoomKey };
    const int modifiers[] = { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier,
                              juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier };
    const int codes[] = { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey,
                          juce::KeyPress::downKey, juce::KeyPress::returnKey };

    for (auto* control : controls)
        for (const int modifier : modifiers)
            for (const int code : codes)
            {
                const juce::KeyPress key (code, modifier, 0);
                const auto before = now();
                EXPECT_FALSE (control->keyPressed (key)) << control->getName() << " " << key.getTextDescription();
                EXPECT_EQ (now(), before) << control->getName() << " " << key.getTextDescription();
            }

    // Without them, each takes its own.
    EXPECT_TRUE (controls[0]->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (harness::get (processor, "quality"), 1.0f);
    EXPECT_TRUE (controls[1]->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (harness::get (processor, "shape"), 1.0f);
    EXPECT_TRUE (controls[2]->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor.bank.current(), 0);
    EXPECT_TRUE (controls[3]->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (zoomMenus, 1);
}

TEST (EditorKeyboard, SpaceReachesTheHostAndReturnOpensThePresetMenu)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);

    // Space on any focused control: nobody on the way up to the window uses it.
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    for (auto* control : tabOrder (editor))
    {
        for (auto* c = control; c != nullptr; c = c->getParentComponent())
            EXPECT_FALSE (c->keyPressed (space)) << c->getName() << " " << typeid (*c).name();
    }
    EXPECT_FALSE (editor.presetBar->menuOpen);

    EXPECT_TRUE (static_cast<juce::Component&> (*editor.presetBar)
                     .keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (editor.presetBar->menuOpen);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return ! editor.presetBar->menuOpen; }));
    editor.removeFromDesktop();
}

TEST (EditorKeyboard, KnobsSpeakTheirCaptionAndTheParametersText)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    harness::set (processor, "mix", 62.0f);
    harness::set (processor, "feedback", -35.0f);

    for (auto* knob : { &editor.mixKnob, &editor.feedbackKnob, &editor.outputKnob, &editor.centerKnob })
    {
        EXPECT_TRUE (knob->slider.getWantsKeyboardFocus()) << knob->caption;
        auto* handler = knob->slider.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << knob->caption;
        EXPECT_EQ (handler->getTitle(), knob->caption);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        auto* parameter = processor.parameters.find (knob == &editor.mixKnob        ? "mix"
                                                     : knob == &editor.feedbackKnob ? "feedback"
                                                     : knob == &editor.outputKnob   ? "output"
                                                                                    : "center");
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(),
                   parameter->getCurrentValueAsText())
            << knob->caption;
    }

    auto* zoom = editor.zoomKey.getAccessibilityHandler();
    ASSERT_NE (zoom, nullptr);
    EXPECT_EQ (zoom->getTitle(), "Zoom");
    EXPECT_EQ (zoom->getValueInterface()->getCurrentValueAsString(), "100 %");
    editor.removeFromDesktop();
}

// Needs the X input focus: CTest runs suites named ...WithFocus alone on the display.
TEST (EditorKeyboardWithFocus, TheFocusedControlWearsARing)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);

    const auto before = pixels::render (editor);
    EXPECT_EQ (editor.focusRing.target(), nullptr);

    for (auto* control :
         std::initializer_list<juce::Component*> { &editor.mixKnob.slider, &editor.compareButton })
    {
        // The window takes the focus once the server has mapped it; the ring hears of it from the
        // message loop.
        ASSERT_TRUE (waitUntil (
            [&]
            {
                control->grabKeyboardFocus();
                return control->hasKeyboardFocus (false) && editor.focusRing.target() == control;
            }))
            << control->getName() << " has the focus and the ring";

        // Accent pixels appear just outside the control's bounds, and nowhere else.
        const auto after = pixels::render (editor);
        const auto area = editor.plate.getLocalArea (control, control->getLocalBounds());
        auto changed = [&] (juce::Rectangle<int> r)
        {
            int n = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    n += pixels::distance (after.getPixelAt (x, y), before.getPixelAt (x, y)) > 30;
            return n;
        };
        EXPECT_GT (changed ({ area.getX() - 4, area.getCentreY() - 10, 4, 20 }), 10);
        EXPECT_EQ (changed ({ 0, 80, 60, 500 }), 0);
    }
    editor.removeFromDesktop();
}
