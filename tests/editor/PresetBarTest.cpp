#include <gtest/gtest.h>

#include "editor/PresetBar.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/Mouse.h"
#include "support/Pixels.h"
#include "ui/Palette.h"

namespace
{
class PresetBarTest : public testing::Test
{
protected:
    PhaserProcessor processor;
    presets::PresetBar bar { processor.bank, juce::Colour (0xFFFFD678u) };

    void SetUp() override { bar.setSize (250, 38); }

    void clickAt (int x) { mouse::click (bar, (float) x, 19.0f); }

    // The menu's callback runs from the message loop once the menu is dismissed.
    void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitUntil ([this] { return ! bar.menuOpen; })) << "the menu told the bar it closed";
    }
};

struct MenuEntry
{
    bool header;
    juce::String text;
    int id;
    bool ticked;
};

std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        result.push_back ({ item.isSectionHeader, item.text, item.itemID, item.isTicked });
    }
    return result;
}
} // namespace

TEST_F (PresetBarTest, AFreshInstanceShowsPresetsInTheDimColour)
{
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    EXPECT_EQ (bar.categoryLine(), "");
    EXPECT_EQ (bar.getTooltip(), "Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.");
    EXPECT_EQ (bar.getTimerInterval(), 166);
}

TEST_F (PresetBarTest, ArrowsStepAndWrapAroundTheList)
{
    clickAt (10);
    EXPECT_EQ (processor.bank.current(), 19) << "from nothing, the left arrow goes to the last";
    EXPECT_EQ (bar.nameLine(), "SUBTLE MOTION");
    EXPECT_EQ (bar.categoryLine(), "MIX BUS");

    clickAt (240);
    EXPECT_EQ (processor.bank.current(), 0) << "and wraps from the last to the first";
    clickAt (10);
    EXPECT_EQ (processor.bank.current(), 19);

    PhaserProcessor fresh;
    presets::PresetBar other (fresh.bank, juce::Colours::white);
    other.setSize (250, 38);
    mouse::click (other, 240.0f, 19.0f);
    EXPECT_EQ (fresh.bank.current(), 0) << "from nothing, the right arrow goes to the first";
}

TEST_F (PresetBarTest, ArrowZonesEndAt29And220OnA250PixelBar)
{
    bar.addToDesktop (0);  // the menu needs a window to open from
    bar.setVisible (true);
    processor.bank.load (5);

    clickAt (29);
    EXPECT_EQ (processor.bank.current(), 4);
    EXPECT_FALSE (bar.menuOpen);

    clickAt (30);
    EXPECT_TRUE (bar.menuOpen) << "x = 30 opens the list";
    EXPECT_EQ (processor.bank.current(), 4);
    closeMenu();
    EXPECT_EQ (processor.bank.current(), 4) << "a dismissed menu changes nothing";

    clickAt (220);
    EXPECT_TRUE (bar.menuOpen);
    closeMenu();

    clickAt (221);
    EXPECT_EQ (processor.bank.current(), 5);
    bar.removeFromDesktop();
}

TEST_F (PresetBarTest, TheMenuHasNineSectionsWithTheLoadedPresetTicked)
{
    processor.bank.load (13);
    const auto items = entries (bar.buildMenu());

    juce::StringArray headers;
    int presets = 0;
    for (const auto& e : items)
    {
        if (e.header)
            headers.add (e.text);
        else
        {
            ++presets;
            EXPECT_EQ (e.text, processor.bank.presetList[(size_t) e.id - 1].name) << "stored case, id = index + 1";
            EXPECT_EQ (e.ticked, e.id == 14) << e.text;
        }
    }
    EXPECT_EQ (headers, juce::StringArray ({ "START", "GUITAR", "KEYS", "VOCALS", "DRUMS", "BASS", "SYNTH", "FX", "MIX BUS" }));
    EXPECT_EQ (presets, 20);

    bar.menuChosen (12);
    EXPECT_EQ (processor.bank.current(), 11);
    EXPECT_EQ (bar.nameLine(), "BASS WOBBLE");
    bar.menuChosen (0);
    EXPECT_EQ (processor.bank.current(), 11) << "dismissed: no change";
}

TEST_F (PresetBarTest, MarksTheCategoryEditedWithinOneTick)
{
    processor.bank.load (1);  // Guitar: Classic Four
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR");

    auto& depth = harness::parameter (processor, "depth");
    const float loaded = depth.getValue();
    depth.setValueNotifyingHost (loaded + 0.001f);  // one step of 0.1 %
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR  -  EDITED");

    depth.setValueNotifyingHost (loaded);
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR");

    auto& rate = harness::parameter (processor, "rate");
    rate.setValueNotifyingHost (rate.getValue() + 0.00005f);  // below the 1e-4 tolerance
    bar.timerCallback();
    EXPECT_FALSE (bar.edited);

    harness::set (processor, "compare", 1.0f);
    harness::set (processor, "gain_match", 1.0f);
    bar.timerCallback();
    EXPECT_FALSE (bar.edited) << "the listening switches are no edit";

    depth.setValueNotifyingHost (0.9f);
    bar.timerCallback();
    ASSERT_TRUE (bar.edited);
    processor.bank.load (1);
    EXPECT_TRUE (bar.edited) << "until the next tick";
    bar.timerCallback();
    EXPECT_FALSE (bar.edited);
}

TEST_F (PresetBarTest, ARestoredIndexBeyondTheListIsShownAsNoPreset)
{
    processor.apvts.state.setProperty ("preset", 55, nullptr);
    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    EXPECT_EQ (bar.categoryLine(), "");
    const auto image = pixels::render (bar);
    EXPECT_GT (pixels::countDiffering (image, { 40, 5, 170, 28 }, juce::Colour (0xFF0B0A09u), 30), 20) << "it still draws";

    clickAt (240);
    EXPECT_EQ (processor.bank.current(), 0) << "and steps as if none were loaded";
}

TEST_F (PresetBarTest, ARestoredProjectShowsItsPresetWithoutTheEditedMark)
{
    PhaserProcessor source;
    source.bank.load (7);
    harness::set (source, "mix", 80.0f);
    const auto blob = harness::saveState (source);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "DREAMY VOCAL");
    EXPECT_EQ (bar.categoryLine(), "VOCALS") << "no snapshot to compare with until the next load";
}

TEST_F (PresetBarTest, ScreenReadersGetTheCurrentPresetAndCanStep)
{
    bar.addToDesktop (0);
    bar.setVisible (true);
    auto* handler = bar.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "no preset loaded");

    handler->getValueInterface()->setValue (13.0);
    EXPECT_EQ (processor.bank.current(), 13);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Synth: Endless Rise");
    bar.removeFromDesktop();
}

TEST (PresetBarEmpty, NoPresetsMeansNoClicks)
{
    PhaserProcessor processor;
    presets::Bank empty (processor.apvts, {});
    presets::PresetBar bar (empty, juce::Colours::white);
    bar.setSize (250, 38);
    mouse::click (bar, 10.0f, 19.0f);
    mouse::click (bar, 100.0f, 19.0f);
    EXPECT_FALSE (bar.menuOpen);
    EXPECT_EQ (bar.nameLine(), "PRESETS");
}
