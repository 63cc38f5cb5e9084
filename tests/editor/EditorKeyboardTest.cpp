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
    pumpMessages (50);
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
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
            processor.apvts.getParameter (knob == &editor.mixKnob        ? "mix"
                                          : knob == &editor.feedbackKnob ? "feedback"
                                          : knob == &editor.outputKnob   ? "output"
                                                                         : "center"));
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

TEST (EditorKeyboard, TheFocusedControlWearsARing)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    pumpMessages (50);

    const auto before = pixels::render (editor);
    EXPECT_EQ (editor.focusRing.target(), nullptr);

    for (auto* control :
         std::initializer_list<juce::Component*> { &editor.mixKnob.slider, &editor.compareButton })
    {
        control->grabKeyboardFocus();
        pumpMessages (20);
        ASSERT_TRUE (control->hasKeyboardFocus (false));
        EXPECT_EQ (editor.focusRing.target(), control);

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
