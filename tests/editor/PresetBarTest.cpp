/*
 * Drives the preset bar the way a user would, with clicks, menu choices, arrow steps, dialog
 * answers and timer ticks, and checks the bar's two text lines, the bank's index, parameter values
 * and preset files. PresetBarTest supplies a processor with a bar on it; UserPresetBar adds a
 * parent for the dialogs and helpers that write presets and answer questions. Menus are flattened
 * by entries(), and the ids found there go back in through menuChosen(). The edited mark is worked
 * out on a timer tick, so tests call timerCallback() by hand after changing a parameter.
 */
#include <gtest/gtest.h>

#include <map>

#include "editor/PresetBar.h"
#include "support/Harness.h"
#include "support/HostilePresets.h"
#include "support/MessageLoop.h"
#include "support/Mouse.h"
#include "support/Pixels.h"
#include "support/UserPresets.h"
#include "ui/Palette.h"

namespace
{
class PresetBarTest : public testing::Test
{
protected:
    // Must stay the first member: it is then built before the processor and the bar and destroyed
    // after them, so the folder is in place for as long as they live.
    ScopedUserPresets userPresets;  // none but the test's own
    PhaserProcessor processor;
    presets::PresetBar bar { processor.bank, processor.session, juce::Colour (0xFFFFD678u) };

    // The click positions in these tests are worked out for a width of 250; another width would
    // move the right arrow's zone.
    void SetUp() override { bar.setSize (250, 38); }

    // The y of 19 is half the bar's height of 38, so only x decides which zone is hit.
    void clickAt (int x) { mouse::click (bar, (float) x, 19.0f); }

    // The menu's callback runs from the message loop once the menu is dismissed.
    void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // An ASSERT that fails inside a helper leaves the helper only; the test that called it
        // carries on.
        ASSERT_TRUE (waitUntil ([this] { return ! bar.menuOpen; })) << "the menu told the bar it closed";
    }
};

// A plain copy of the menu item fields the tests look at. Being copies, they stay valid after the
// temporary menu from buildMenu() is gone.
struct MenuEntry
{
    bool header = false;
    juce::String text;
    int id = 0;
    bool ticked = false;
    bool enabled = false;
};

// Lists the menu's top level in display order; the iterator does not go into sub-menus unless
// asked. Headers and separators come through as well, with id 0, and a separator has an empty
// text.
std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        result.push_back ({ item.isSectionHeader, item.text, item.itemID, item.isTicked, item.isEnabled });
    }
    return result;
}
} // namespace

TEST_F (PresetBarTest, AFreshInstanceShowsPresetsInTheDimColour)
{
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    EXPECT_EQ (bar.categoryLine(), "");
    EXPECT_EQ (bar.getTooltip(), "Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.");
    // In milliseconds: about six ticks a second, which is the longest an edit waits before the bar
    // shows it.
    EXPECT_EQ (bar.getTimerInterval(), 166);
}

// There are twenty factory presets, indices 0 to 19. x = 10 lies in the left arrow and x = 240 in
// the right one.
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

    // A second, untouched instance, because the first has a preset loaded by now and can no longer
    // show what the right arrow does from nothing.
    PhaserProcessor fresh;
    presets::PresetBar other (fresh.bank, fresh.session, juce::Colours::white);
    other.setSize (250, 38);
    mouse::click (other, 240.0f, 19.0f);
    EXPECT_EQ (fresh.bank.current(), 0) << "from nothing, the right arrow goes to the first";
}

// The left arrow takes x up to 29, the list opens from 30 to 220, and the right arrow starts at
// 221. Both sides of each border are clicked: 29 steps from 5 to 4, 30 and 220 open the menu and
// leave 4 alone, 221 steps back to 5.
TEST_F (PresetBarTest, ArrowZonesEndAt29And220OnA250PixelBar)
{
    bar.addToDesktop (0);  // the menu needs a window to open from
    bar.setVisible (true);
    // Well inside the list, so that a step either way cannot be mistaken for a wrap.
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

// Factory presets have the ids 1 to 20, one above their index, which leaves 0 free for JUCE's
// "nothing chosen". Loading index 13 must therefore tick id 14 and no other factory entry.
TEST_F (PresetBarTest, TheMenuHasNineSectionsWithTheLoadedPresetTicked)
{
    processor.bank.load (13);
    const auto items = entries (bar.buildMenu());

    juce::StringArray headers;
    int presets = 0;
    for (const auto& e : items)
    {
        // Headers are told apart first; the id test below then drops separators and the actions
        // that are not factory presets.
        if (e.header)
            headers.add (e.text);
        else if (e.id > 0 && e.id <= 20)
        {
            ++presets;
            EXPECT_EQ (e.text, processor.bank.presetList[(size_t) e.id - 1].name) << "stored case, id = index + 1";
            EXPECT_EQ (e.ticked, e.id == 14) << e.text;
        }
    }
    EXPECT_EQ (headers, juce::StringArray ({ "START", "GUITAR", "KEYS", "VOCALS", "DRUMS", "BASS", "SYNTH", "FX", "MIX BUS" }));
    EXPECT_EQ (presets, 20);

    // Id 12 is index 11. The menu shows the name as stored, the bar shows it in capitals.
    bar.menuChosen (12);
    EXPECT_EQ (processor.bank.current(), 11);
    EXPECT_EQ (bar.nameLine(), "BASS WOBBLE");
    bar.menuChosen (0);
    EXPECT_EQ (processor.bank.current(), 11) << "dismissed: no change";
}

// The mark follows from comparing the present values with those the preset left, not from a
// parameter having been touched: putting the old value back clears it without a reload.
TEST_F (PresetBarTest, MarksTheCategoryEditedWithinOneTick)
{
    processor.bank.load (1);  // Guitar: Classic Four
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR");

    auto& depth = harness::parameter (processor, "depth");
    const float loaded = depth.getValue();
    // Parameter values here are normalised to 0..1, so 0.001 is ten times the 1e-4 tolerance and
    // has to count as an edit.
    depth.setValueNotifyingHost (loaded + 0.001f);  // one step of 0.1 %
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR  -  EDITED");

    depth.setValueNotifyingHost (loaded);
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "GUITAR");

    auto& rate = harness::parameter (processor, "rate");
    // Half the tolerance. The nudge stays in place for the following checks, so they also run with
    // a rate that is slightly off.
    rate.setValueNotifyingHost (rate.getValue() + 0.00005f);  // below the 1e-4 tolerance
    bar.timerCallback();
    EXPECT_FALSE (bar.edited);

    harness::set (processor, "compare", 1.0f);
    harness::set (processor, "gain_match", 1.0f);
    bar.timerCallback();
    EXPECT_FALSE (bar.edited) << "the listening switches are no edit";

    // A real edit again, so that the reload below has a mark to clear.
    depth.setValueNotifyingHost (0.9f);
    bar.timerCallback();
    ASSERT_TRUE (bar.edited);
    processor.bank.load (1);
    EXPECT_TRUE (bar.edited) << "until the next tick";
    bar.timerCallback();
    EXPECT_FALSE (bar.edited);
}

// Index 55 is outside 0 to 19. The bar must neither read past the list nor wrap the number into
// it, but fall back to the texts of an instance with nothing loaded.
TEST_F (PresetBarTest, ARestoredIndexBeyondTheListIsShownAsNoPreset)
{
    const auto blob = harness::stateWithProgram (55);  // a project from a build with more presets
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    EXPECT_EQ (bar.categoryLine(), "");
    const auto image = pixels::render (bar);
    // The rectangle runs from x = 40 to 210, between the two arrows, so the pixels counted belong
    // to the text area and not to an arrow.
    EXPECT_GT (pixels::countDiffering (image, { 40, 5, 170, 28 }, juce::Colour (0xFF0B0A09u), 30), 20) << "it still draws";

    clickAt (240);
    EXPECT_EQ (processor.bank.current(), 0) << "and steps as if none were loaded";
}

// A project saved with an edited preset reopens showing it edited; one saved before the values a
// preset left were kept has nothing to compare with, and shows no mark.
TEST_F (PresetBarTest, ARestoredProjectShowsItsPresetWithItsEditedMark)
{
    PhaserProcessor source;
    source.bank.load (7);
    // Set after the load, which would otherwise put the preset's own mix back and leave nothing
    // edited to save.
    harness::set (source, "mix", 80.0f);
    const auto blob = harness::saveState (source);
    // Restored into the fixture's processor, which never loaded preset 7 itself: the mark can only
    // come from what the saved state carries.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "DREAMY VOCAL");
    EXPECT_EQ (bar.categoryLine(), "VOCALS  -  EDITED");

    juce::MemoryBlock old;
    ASSERT_TRUE (juce::File (TAVRO_TEST_DATA).getChildFile ("state-preset-13.bin").loadFileAsData (old));
    // This restore follows one that did bring a snapshot. If that were kept, the older project
    // would be compared with another preset's values and could show a false mark.
    processor.setStateInformation (old.getData(), (int) old.getSize());
    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "ENDLESS RISE");
    EXPECT_EQ (bar.categoryLine(), "SYNTH") << "no snapshot to compare with until the next load";
}

TEST_F (PresetBarTest, ScreenReadersGetTheCurrentPresetAndCanStep)
{
    // JUCE hands out no accessibility handler for a component without a native window, so the bar
    // has to be on the desktop before the handler is asked for.
    bar.addToDesktop (0);
    bar.setVisible (true);
    auto* handler = bar.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "no preset loaded");

    // The accessible value is the bank's zero-based index, 13 here and not the menu id 14. The
    // text read out keeps the stored case, unlike the bar's capitals.
    handler->getValueInterface()->setValue (13.0);
    EXPECT_EQ (processor.bank.current(), 13);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Synth: Endless Rise");
    bar.removeFromDesktop();
}

TEST (PresetBarEmpty, NoPresetsMeansTheArrowsDoNothing)
{
    // The arrows step through user presets too, so the folder has to be empty as well as the bank
    // for there to be nothing to step to.
    ScopedUserPresets userPresets;
    PhaserProcessor processor;
    presets::Bank empty (processor, {});
    presets::PresetBar bar (empty, processor.session, juce::Colours::white);
    bar.setSize (250, 38);
    mouse::click (bar, 10.0f, 19.0f);
    mouse::click (bar, 240.0f, 19.0f);
    EXPECT_FALSE (bar.menuOpen);
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    // A brand-new processor gives the values to compare with, so a parameter moved by either click
    // would show.
    EXPECT_EQ (processor.bank.values(), PhaserProcessor().bank.values());
}

//==============================================================================
// User presets in the bar: the run's own presets folder, emptied around each test.
namespace
{
// Puts the bar inside a parent and adds the helpers for user presets: save() writes a file without
// going through the bar, idOf() finds its menu id, and answerName() fills in the open dialog and
// sends Return.
class UserPresetBar : public PresetBarTest
{
protected:
    // Members of the derived class are destroyed first, so the plate goes before the bar. A JUCE
    // parent only lets go of its children and does not delete them, so the bar, a member of the
    // base, is destroyed once.
    juce::Component plate;  // the dialogs cover the bar's parent

    void SetUp() override
    {
        // The base gives the bar its size; without this call it would sit on the plate with no
        // area.
        PresetBarTest::SetUp();
        plate.setSize (1372, 650);
        plate.addAndMakeVisible (bar);
        bar.setTopLeftPosition (702, 19);
    }

    // Runs before the fixture's members are destroyed, so messages still queued for a dialog
    // arrive while the bar and the plate exist.
    void TearDown() override { dispatchPendingMessages(); }  // retired dialogs go

    // The preset holds a value for mix alone, so the tests tell which preset was loaded by reading
    // mix.
    void save (const juce::String& category, const juce::String& name, float mix)
    {
        ASSERT_TRUE (userPresets.library.save ({ category, name, { { "mix", mix } } }).wasOk());
    }

    // Builds a new menu on each call, so the id belongs to the latest scan of the folder. The
    // whole text has to match, which a greyed entry with its reason behind the name does not.
    // Without a match it gives 0, which menuChosen() takes as a dismissed menu.
    int idOf (const juce::String& text)
    {
        for (const auto& e : entries (bar.buildMenu()))
            if (e.text == text)
                return e.id;
        return 0;
    }

    // What the open dialog asks for, filled in and answered with Return.
    void answerName (const juce::String& name, const juce::String& category)
    {
        // Stops a wrong expectation from becoming a null dereference in the lines below.
        ASSERT_NE (bar.dialog(), nullptr);
        bar.dialog()->nameField.setText (name);
        bar.dialog()->categoryField.setText (category);
        bar.dialog()->nameField.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages();  // the field hands Return on through the message loop
    }
};
}  // namespace

TEST_F (UserPresetBar, TheMenuListsUserPresetsByCategoryUnderTheFactoryOnesThenTheActions)
{
    save ("", "Plain", 20.0f);
    save ("Pads", "Slow Bloom", 30.0f);
    save ("Pads", "Air", 40.0f);

    const auto items = entries (bar.buildMenu());
    std::vector<juce::String> after;  // everything after the twenty factory presets
    int factory = 0;
    for (const auto& e : items)
    {
        // The entry that brings the count to twenty is still swallowed here; the next one is the
        // first to be recorded.
        if (factory < 20)
            factory += (! e.header && e.id > 0 && e.id <= 20) ? 1 : 0;
        else
            after.push_back (e.header ? "[" + e.text + "]" : e.text);
    }
    // Presets without a category come first, then each category under its own header, sorted by
    // name: Air is ahead of Slow Bloom although it was saved after it. The empty text is the
    // separator before the actions, and the escaped bytes are the UTF-8 form of an ellipsis.
    const std::vector<juce::String> expected { "[USER]",
                                               "Plain",
                                               "[USER: PADS]",
                                               "Air",
                                               "Slow Bloom",
                                               "",
                                               "Save",
                                               juce::String::fromUTF8 ("Save As\xe2\x80\xa6"),
                                               juce::String::fromUTF8 ("Rename\xe2\x80\xa6"),
                                               "Delete",
                                               juce::String::fromUTF8 ("Import\xe2\x80\xa6"),
                                               juce::String::fromUTF8 ("Export\xe2\x80\xa6"),
                                               "Show the presets folder" };
    EXPECT_EQ (after, expected);

    bar.menuChosen (idOf ("Slow Bloom"));
    EXPECT_EQ (harness::get (processor, "mix"), 30.0f);
    EXPECT_EQ (bar.nameLine(), "SLOW BLOOM");
    EXPECT_EQ (bar.categoryLine(), "PADS");
    EXPECT_TRUE (processor.session.canUndo()) << "a load from the bar is an undo step";

    // Rename and Delete act on the user preset loaded; on a factory preset they are greyed.
    const auto deleteEnabled = [this]
    {
        // Looks at a newly built menu each time, since the enabled state depends on the preset
        // loaded at that moment. A missing Delete would also give false; the true result checked
        // first shows that the entry exists.
        for (const auto& e : entries (bar.buildMenu()))
            if (e.text == "Delete")
                return e.enabled;
        return false;
    };
    EXPECT_TRUE (deleteEnabled());
    // Id 3 is the factory preset at index 2.
    bar.menuChosen (3);
    EXPECT_FALSE (deleteEnabled());
}

TEST_F (UserPresetBar, TheMenuRescansWhenItOpensSoAnotherInstancesSaveShows)
{
    // This first scan is made before the other file exists, so a bar that kept its old list would
    // fail the check below.
    bar.buildMenu();
    presets::Library elsewhere;  // another instance, the same folder
    ASSERT_TRUE (elsewhere.save ({ "Keys", "From Elsewhere", {} }).wasOk());
    EXPECT_NE (idOf ("From Elsewhere"), 0);
}

// Saved in the reverse of menu order, so the order seen comes from sorting. No menu is built here
// either: step() has to find the new files by itself.
TEST_F (UserPresetBar, ArrowsStepThroughFactoryThenUserPresetsInMenuOrder)
{
    save ("Pads", "Slow Bloom", 30.0f);
    save ("", "Plain", 20.0f);
    processor.bank.load (19);

    bar.step (+1);
    EXPECT_EQ (bar.nameLine(), "PLAIN") << "presets without a category come first";
    bar.step (+1);
    EXPECT_EQ (bar.nameLine(), "SLOW BLOOM");
    bar.step (+1);
    EXPECT_EQ (processor.bank.current(), 0) << "and round to the first factory preset";
    bar.step (-1);
    EXPECT_EQ (bar.nameLine(), "SLOW BLOOM");
}

// The hostile files of the reader's table, as the menu shows them: listed, greyed, with their reason;
// the arrows pass them by, and the presets beside them still load.
TEST_F (UserPresetBar, UnreadableFilesAreGreyedWithTheirReasonAndTheOthersStillLoad)
{
    hostile::writeAll (userPresets.library.folder());
    save ("", "Fine", 44.0f);
    // Set up before the menu is built, so that it is already watching when the bar first reads the
    // folder.
    const hostile::PipeWatchdog watchdog (userPresets.library.folder());

    std::map<juce::String, MenuEntry> byName;
    // The id range leaves out headers, separators and the factory presets. An unreadable file
    // reads "Name  (cannot be read: ...)", so cutting at the two spaces and the bracket gives the
    // bare name as key.
    for (const auto& e : entries (bar.buildMenu()))
        if (e.id >= presets::PresetBar::kFirstUser && e.id < presets::PresetBar::kFirstUser + 100)
            byName[e.text.upToFirstOccurrenceOf ("  (", false, false)] = e;

    for (const auto& f : hostile::files())
    {
        const auto name = juce::File (f.fileName).getFileNameWithoutExtension();
        // Checked before the lookup, because operator[] on a map would quietly add a blank entry
        // for a missing name.
        ASSERT_EQ (byName.count (name), 1u) << name;
        const auto& e = byName[name];
        // In this table an empty reason marks a file that can be read and must stay enabled.
        if (std::string (f.reason).empty())
            EXPECT_TRUE (e.enabled) << name;
        else
        {
            EXPECT_FALSE (e.enabled) << name;
            EXPECT_TRUE (e.text.contains ("cannot be read: ") && e.text.contains (f.reason)) << e.text;
        }
    }

    bar.menuChosen (byName["Fine"].id);
    EXPECT_EQ (harness::get (processor, "mix"), 44.0f);
    bar.menuChosen (byName["Binary"].id);  // a greyed item cannot be chosen, and if it were, nothing
    EXPECT_EQ (harness::get (processor, "mix"), 44.0f);

    juce::StringArray readable { "Fine" };
    for (const auto& f : hostile::files())
        if (std::string (f.reason).empty())
            readable.add (juce::File (f.fileName).getFileNameWithoutExtension());

    // From the last factory preset, the first step lands on the first user preset.
    processor.bank.load (19);
    juce::StringArray visited;
    // One step for each readable preset and one more to get round to index 0. With three readable
    // ones that is four steps, the last of which is not a user preset and is not recorded.
    for (int i = 0; i < readable.size() + 1; ++i)
    {
        bar.step (+1);
        if (processor.bank.origin().isUser())
            visited.add (bar.shown.name);
    }
    // The table's order is not the menu's, so both lists are sorted before they are compared.
    visited.sort (true);
    readable.sort (true);
    EXPECT_EQ (visited, readable) << "each readable preset once, then round to the factory's";
    EXPECT_EQ (processor.bank.current(), 0);
    EXPECT_FALSE (watchdog.fired) << "a reader waited on a pipe";
}

// A folder larger than one scan reads on the message thread: every preset is listed at once, those
// past the reads are listed by name and enabled, and one is read when it is chosen: loaded, or
// refused with its reason.
TEST_F (UserPresetBar, ALargeFolderIsListedAtOnceAndAPresetReadWhenChosen)
{
    const auto folder = userPresets.library.folder();
    // The files are written directly and not through the library, so the folder has to be made
    // first.
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const int count = presets::PresetBar::kReadsPerScan + 10;
    // Padding to three digits makes the names sort in number order, which puts the highest numbers
    // past the reads. The modulo keeps mix between 0 and 99: preset 105, for instance, holds 5.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (folder.getChildFile ("P" + juce::String (i).paddedLeft ('0', 3) + ".tavropreset")
                         .replaceWithText (hostile::preset ("", "  <PARAM id=\"mix\" value=\"" +
                                                                    std::to_string (i % 100) + "\"/>\n")));
    // The root element is never closed. The Z sorts the file behind all the P names, so it too
    // lies past the reads.
    ASSERT_TRUE (
        folder.getChildFile ("Z Broken.tavropreset").replaceWithText ("<TAVROPhaserPreset version=\"1\">"));

    int listed = 0, enabled = 0;
    for (const auto& e : entries (bar.buildMenu()))
        if (e.id >= presets::PresetBar::kFirstUser && e.id < presets::PresetBar::saveItem)
        {
            ++listed;
            enabled += e.enabled ? 1 : 0;
        }
    EXPECT_EQ (listed, count + 1);
    EXPECT_EQ (enabled, count + 1) << "past the reads, the broken one too, until it is chosen";

    // Counting from 0, this is number kReadsPerScan + 7, so the scan listed it by name alone and
    // the choice has to read it. The name is built without padding and so matches a file only
    // while count - 3 is at least 100.
    bar.menuChosen (idOf ("P" + juce::String (count - 3)));
    EXPECT_EQ (harness::get (processor, "mix"), (float) ((count - 3) % 100));
    EXPECT_EQ (bar.nameLine(), "P" + juce::String (count - 3));

    bar.menuChosen (idOf ("Z Broken"));
    ASSERT_NE (bar.dialog(), nullptr);
    EXPECT_TRUE (bar.dialog()->text.contains ("not well-formed XML")) << bar.dialog()->text;
    EXPECT_EQ (harness::get (processor, "mix"), (float) ((count - 3) % 100)) << "nothing loaded";
}

TEST_F (UserPresetBar, SaveAsAsksForANameRefusesOnesThatCannotBeFileNamesAndSaves)
{
    processor.bank.load (13);
    harness::set (processor, "mix", 77.0f);
    bar.saveAsNew();
    ASSERT_NE (bar.dialog(), nullptr);
    EXPECT_TRUE (bar.dialog()->isVisible());
    EXPECT_EQ (bar.dialog()->getParentComponent(), &plate);
    EXPECT_EQ (bar.dialog()->getBounds(), plate.getLocalBounds()) << "over the whole panel";
    EXPECT_EQ (bar.dialog()->nameField.getText(), "Endless Rise") << "the preset's own name to start from";
    EXPECT_EQ (bar.dialog()->categoryField.getText(), "Synth");

    // The slash is refused in the dialog that is already open: the reason goes into its problem
    // text, and nothing is written.
    answerName ("Up/Down", "Synth");
    ASSERT_NE (bar.dialog(), nullptr) << "still open";
    EXPECT_TRUE (bar.dialog()->problem.contains ("not allowed in file names")) << bar.dialog()->problem;
    EXPECT_TRUE (userPresets.library.scan().empty());

    // Answers the same dialog again; both fields are overwritten, so nothing of the refused name
    // remains.
    answerName ("Rising", "My Synths");
    EXPECT_EQ (bar.dialog(), nullptr);
    // A preset is looked up by its category and name joined with a slash.
    const auto entry = userPresets.library.find ("My Synths/Rising");
    ASSERT_TRUE (entry.has_value() && entry->readable());
    EXPECT_EQ (bar.nameLine(), "RISING");
    EXPECT_EQ (bar.categoryLine(), "MY SYNTHS") << "saved, so no longer edited";

    // Escape leaves everything as it was.
    bar.saveAsNew();
    ASSERT_NE (bar.dialog(), nullptr);
    bar.dialog()->nameField.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dispatchPendingMessages();
    EXPECT_EQ (bar.dialog(), nullptr);
    EXPECT_EQ (userPresets.library.scan().size(), 1u);
}

TEST_F (UserPresetBar, ATakenNameIsReplacedOnlyOnceTheUserSaysSo)
{
    save ("", "Taken", 10.0f);
    // Different from the 10 in the file, so the file's content tells whether it was replaced.
    harness::set (processor, "mix", 90.0f);
    const auto file = userPresets.library.fileFor ("", "Taken");
    const auto before = file.loadFileAsString();

    bar.saveAsNew();
    answerName ("Taken", "");
    ASSERT_NE (bar.dialog(), nullptr);
    // Return has closed the name dialog and brought up a question in its place; dialog() now gives
    // that question.
    EXPECT_TRUE (bar.dialog()->text.contains ("already exists")) << bar.dialog()->text;
    bar.dialog()->cancel();
    EXPECT_EQ (file.loadFileAsString(), before);

    bar.saveAsNew();
    answerName ("Taken", "");
    ASSERT_NE (bar.dialog(), nullptr);
    bar.dialog()->confirm();
    EXPECT_EQ (bar.dialog(), nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("value=\"90\""));
}

TEST_F (UserPresetBar, SaveWritesOverTheCurrentUserPresetAndOnAFactoryPresetAsksForAName)
{
    save ("Pads", "Air", 40.0f);
    // Loaded through the menu, so the bank knows the preset as a user preset and Save has a file
    // to write to.
    bar.menuChosen (idOf ("Air"));
    harness::set (processor, "mix", 45.0f);
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "PADS  -  EDITED");

    bar.saveCurrent();
    EXPECT_EQ (bar.dialog(), nullptr) << "no question";
    EXPECT_TRUE (userPresets.library.fileFor ("Pads", "Air").loadFileAsString().contains ("value=\"45\""));
    bar.timerCallback();
    EXPECT_EQ (bar.categoryLine(), "PADS");

    processor.bank.load (2);
    bar.saveCurrent();
    ASSERT_NE (bar.dialog(), nullptr) << "a factory preset is read-only: Save means Save As";
    // A visible name field shows that this dialog asks for a name and not merely for a yes.
    EXPECT_TRUE (bar.dialog()->nameField.isVisible());
}

TEST_F (UserPresetBar, RenameMovesThePresetAndDeleteAsksFirst)
{
    save ("Pads", "Air", 40.0f);
    bar.menuChosen (idOf ("Air"));

    bar.renameCurrent();
    // A new name and a new category together, so the file has to change both its folder and its
    // file name.
    answerName ("Breath", "Winds");
    EXPECT_EQ (bar.dialog(), nullptr);
    EXPECT_FALSE (userPresets.library.fileFor ("Pads", "Air").exists());
    EXPECT_TRUE (userPresets.library.fileFor ("Winds", "Breath").existsAsFile());
    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "BREATH");

    bar.deleteCurrent();
    ASSERT_NE (bar.dialog(), nullptr);
    EXPECT_TRUE (bar.dialog()->text.contains ("Delete")) << bar.dialog()->text;
    EXPECT_TRUE (userPresets.library.fileFor ("Winds", "Breath").existsAsFile()) << "not before the answer";
    // This Return goes to the dialog itself and not to a text field, so it acts at once and the
    // file can be checked without running the message loop.
    bar.dialog()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (userPresets.library.fileFor ("Winds", "Breath").exists());
    bar.timerCallback();
    EXPECT_EQ (bar.nameLine(), "PRESETS");
    EXPECT_EQ (harness::get (processor, "mix"), 40.0f) << "the sound stays";
}

TEST_F (UserPresetBar, ImportCopiesAPresetInAndExportWritesTheSettingsOut)
{
    juce::TemporaryFile outside (".tavropreset");
    // An edited factory preset: the export carries the preset's name and category but the present
    // value of mix.
    processor.bank.load (11);
    harness::set (processor, "mix", 33.0f);
    bar.exportTo (outside.getFile());
    EXPECT_TRUE (outside.getFile().loadFileAsString().contains ("name=\"Bass Wobble\" category=\"Bass\""));

    // A separate instance, whose mix of 33 can only have come from the file. It shares the presets
    // folder, so the fixture's library sees the copy it makes.
    PhaserProcessor other;
    presets::PresetBar otherBar (other.bank, other.session, juce::Colours::white);
    otherBar.importFrom (outside.getFile());
    EXPECT_TRUE (userPresets.library.fileFor ("Bass", "Bass Wobble").existsAsFile());
    EXPECT_EQ (harness::get (other, "mix"), 33.0f) << "and loaded";
    EXPECT_EQ (otherBar.nameLine(), "BASS WOBBLE");

    // Unreadable twice over: the root element is not closed and the value is not a number.
    outside.getFile().replaceWithText ("<TAVROPhaserPreset version=\"1\"><PARAM id=\"mix\" value=\"lots\"/>");
    bar.importFrom (outside.getFile());
    ASSERT_NE (bar.dialog(), nullptr);
    EXPECT_TRUE (bar.dialog()->text.contains ("not a preset this plug-in can read")) << bar.dialog()->text;
}

TEST_F (UserPresetBar, AFolderThatCannotBeWrittenGivesAMessageAndChangesNothing)
{
    // A file stands where the folder should be made (no permission bit stops the root user).
    const auto root = userPresets.library.folder();
    // The parent has to exist, or the file that blocks the folder could not be written either.
    root.getParentDirectory().createDirectory();
    root.replaceWithText ("in the way");
    processor.bank.load (5);
    harness::set (processor, "mix", 12.0f);
    const auto before = harness::saveState (processor);

    bar.saveAsNew();
    answerName ("Nowhere", "");
    ASSERT_NE (bar.dialog(), nullptr);
    // The failure is reported in the name dialog, which stays open, so the name typed in is not
    // lost.
    EXPECT_TRUE (bar.dialog()->problem.startsWith ("Cannot")) << bar.dialog()->problem;
    EXPECT_EQ (harness::saveState (processor), before) << "sound and state untouched";
    bar.dialog()->cancel();
    // Frees the path again, so that a folder can be made there afterwards.
    root.deleteFile();
}

TEST_F (UserPresetBar, ShowTheFolderMakesItAndHandsItToTheDesktop)
{
    juce::File shown;
    // Takes the place of the call that opens the desktop's file window. It refers to a local
    // variable while the bar outlives the test body, so nothing may trigger it after the body
    // ends.
    bar.showFolderOf = [&shown] (const juce::File& f) { shown = f; };
    bar.menuChosen (presets::PresetBar::folderItem);
    EXPECT_EQ (shown, userPresets.library.folder());
    // The fixture saved nothing, so the folder is there because the menu action made it.
    EXPECT_TRUE (shown.isDirectory());
}
