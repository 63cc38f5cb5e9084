// The whole editor as a user sees it while music plays: rendered at 1x and 2x into the build tree
// (pictures/editor-1x.png, -2x.png), and checked for what must be on screen.

#include <gtest/gtest.h>

#include "editor/Accents.h"
#include "editor/PhaserEditor.h"
#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/MessageLoop.h"
#include "support/Pixels.h"
#include "support/UserPresets.h"

namespace
{
// A few seconds of a bright chord with a pulse, so meters, lamps, ducking and the curve are alive.
void play (PhaserProcessor& processor, double seconds)
{
    auto signal = harness::makeBuffer (2, (int) (seconds * 48000.0), [] (int ch, int i) {
        const double t = i / 48000.0;
        double v = 0.0;
        for (double hz : { 110.0, 164.8, 220.0, 329.6 })
            v += 0.12 * (2.0 * std::fmod (t * hz * (ch == 0 ? 1.0 : 1.003), 1.0) - 1.0);
        return (float) (v * (std::fmod (t, 0.5) < 0.3 ? 1.0 : 0.25));
    });
    harness::process (processor, signal, 512);
}

// Puts the editor on the screen and the keyboard focus on one of its controls: the window takes the
// focus once the server has mapped it, and the process hears it has.
bool showWithFocusOn (PhaserEditor& editor, juce::Component& control)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    return waitUntil (
        [&]
        {
            control.grabKeyboardFocus();
            return control.hasKeyboardFocus (false) && juce::Process::isForegroundProcess();
        });
}

// The pop-up menu's own window, once the message loop has turned enough to open it.
juce::Component* openedMenu (PhaserEditor& editor)
{
    juce::Component* menu = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    waitUntil (
        [&]
        {
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != &editor && c->isVisible() && c->getWidth() > 40)
                    menu = c;
            return menu != nullptr;
        });
    return menu;
}
} // namespace

TEST (EditorPictures, TheRackPanelLiveAt1xAnd2x)
{
    PhaserProcessor processor;
    processor.setCurrentProgram (8);  // Vocals: Psych Vocal (Dual, 12 stages)
    harness::set (processor, "duck", 40.0f);
    harness::set (processor, "gain_match", 1.0f);
    auto head = FakePlayHead::at (120.0, true, 0.0);
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 512);

    processor.session.copyToOther();  // a step to undo, so the undo key is lit

    PhaserEditor editor (processor);
    for (int frame = 0; frame < 30; ++frame)
    {
        play (processor, 0.033);
        editor.timerCallback();
        editor.presetBar->timerCallback();
    }

    const auto x1 = pixels::render (editor, 1.0f);
    const auto x2 = pixels::render (editor, 2.0f);
    const juce::File dir (TAVRO_PICTURES_DIR);
    pixels::save (x1, dir.getChildFile ("editor-1x.png"));
    pixels::save (x2, dir.getChildFile ("editor-2x.png"));
    ASSERT_EQ (x1.getWidth(), 1372);
    ASSERT_EQ (x2.getWidth(), 2744);

    // The sweep curve in the accent colour somewhere across the display.
    const auto display = editor.getLocalArea (&editor.sweep, editor.sweep.getLocalBounds());
    int curve = 0;
    for (int y = display.getY(); y < display.getBottom(); ++y)
        for (int x = display.getX(); x < display.getRight(); x += 3)
            curve += pixels::distance (x1.getPixelAt (x, y), kAccent) < 40;
    EXPECT_GT (curve, 100);

    // Lamps lit up to the sweep, meters showing the input, the gain-match reading in the key.
    EXPECT_GT (editor.lamps.shown, 0.0f);
    const auto firstLamp = editor.getLocalArea (&editor.lamps, editor.lamps.lampArea (0));
    float brightest = 0.0f;
    for (int y = firstLamp.getY(); y < firstLamp.getBottom(); ++y)
        for (int x = firstLamp.getX(); x < firstLamp.getRight(); ++x)
            brightest = std::max (brightest, pixels::brightness (x1.getPixelAt (x, y)));
    EXPECT_GT (brightest, 0.5f) << "the first lamp glows";
    EXPECT_GT (editor.meterIn.levelDb, -30.0f);
    EXPECT_TRUE (editor.gainMatchButton.getButtonText().startsWith ("MATCH "));
    EXPECT_EQ (editor.presetBar->nameLine(), "PSYCH VOCAL");
    EXPECT_EQ (editor.presetBar->categoryLine(), "VOCALS  -  EDITED") << "duck moved from the preset's 30 %";

    // The undo, redo and A/B keys at the right of the SWEEP title: undo live, redo dimmed, A lit.
    EXPECT_FALSE (editor.undoKey.dimmed);
    EXPECT_TRUE (editor.redoKey.dimmed);
    EXPECT_EQ (editor.slotKey.lit, 0);
    // Against the plate just left of the keys.
    const auto plate = x1.getPixelAt (editor.undoKey.getX() - 8, editor.undoKey.getBounds().getCentreY());
    for (auto* key : { &editor.undoKey, &editor.redoKey, &editor.slotKey, &editor.copyKey })
        EXPECT_GT (pixels::countDiffering (x1, key->getBounds(), plate, 40), key->dimmed ? 50 : 100)
            << key->getTitle();
    const auto lamp = editor.slotKey.getBounds().withWidth (editor.slotKey.getWidth() / 2).withHeight (12);
    EXPECT_GT (pixels::countDiffering (x2, lamp * 2, juce::Colours::black, 200), 10) << "A's lamp at 2x";

    // The title block is engraved into the plate, left of the lamps.
    const juce::Rectangle<int> titleBlock (0, 0, editor.lamps.getX(), editor.lamps.getBottom());
    EXPECT_GT (pixels::countDiffering (x1, titleBlock,
                                       x1.getPixelAt (editor.lamps.getX() - 4, editor.lamps.getY()), 60),
               80)
        << "TAVRO";
    processor.setPlayHead (nullptr);
}

// A pad following a drum key: the KEY lamp lit, the display following the key and showing the
// ducking it makes (pictures/editor-key-1x.png, -2x.png).
TEST (EditorPictures, TheKeyLitAndTheDisplayFollowingIt)
{
    PhaserProcessor processor;
    ASSERT_TRUE (harness::setKeyLayout (processor, 2, 2));
    for (const auto& [id, value] :
         { std::pair ("key", 1.0f), { "shape", 4.0f }, { "duck", 60.0f }, { "mix", 70.0f } })
        harness::set (processor, id, value);
    processor.prepareToPlay (48000.0, 512);

    // A soft pad on the input, a kick every half second on the key.
    auto signal = harness::makeBuffer (
        4, 48000,
        [] (int ch, int i)
        {
            const double t = i / 48000.0, beat = std::fmod (t, 0.5);
            if (ch < 2)
                return (float) (0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            return (float) (0.8 * std::exp (-beat * 12.0) *
                            std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * beat));
        });
    PhaserEditor editor (processor);
    for (int start = 0; start < 48000 - 1600; start += 1600)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 4, start, 1600);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        editor.timerCallback();
        pixels::render (editor.sweep);
    }

    const auto x1 = pixels::render (editor, 1.0f);
    const juce::File dir (TAVRO_PICTURES_DIR);
    pixels::save (x1, dir.getChildFile ("editor-key-1x.png"));
    pixels::save (pixels::render (editor, 2.0f), dir.getChildFile ("editor-key-2x.png"));

    EXPECT_GT (processor.feed().duckDb.load(), 0.3f) << "the key ducks the pad";
    // The status at the top right of the display, bright against the glass.
    const auto display = editor.getLocalArea (&editor.sweep, editor.sweep.getLocalBounds());
    const auto status =
        display.withTrimmedLeft (display.getWidth() * 3 / 4).withHeight (display.getHeight() / 5);
    EXPECT_GT (
        pixels::countDiffering (x1, status, x1.getPixelAt (display.getRight() - 2, display.getCentreY()), 60),
        30)
        << "KEY DUCKING in the display";
}

// Needs the X input focus (a menu closes at once in a process none of whose windows has it): CTest
// runs suites named ...WithFocus alone on the display.
TEST (EditorPicturesWithFocus, TheZoomMenuOpensFromTheZoomKey)
{
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    ASSERT_TRUE (showWithFocusOn (editor, editor.zoomKey)) << "the editor's window has the focus";
    editor.showZoomMenu (&editor.zoomKey);

    juce::Component::SafePointer<juce::Component> menu (openedMenu (editor));
    ASSERT_NE (menu, nullptr) << "the menu opened in a window of its own";

    // The plate around the key with the menu where it opened, for the README.
    const auto panel = pixels::render (editor);
    const auto shot = menu->createComponentSnapshot (menu->getLocalBounds());
    const auto menuArea = editor.getLocalArea (nullptr, menu->getScreenBounds());
    const auto keyArea = editor.getLocalArea (&editor.zoomKey, editor.zoomKey.getLocalBounds());
    EXPECT_LT (std::abs (menuArea.getX() - keyArea.getX()), 40) << "the menu opens at the key";
    EXPECT_GE (menuArea.getY(), keyArea.getCentreY()) << "below it";

    const auto area = keyArea.getUnion (menuArea).expanded (40, 24).getIntersection (editor.getLocalBounds());
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.drawImageAt (panel, -area.getX(), -area.getY());
        g.drawImageAt (shot, menuArea.getX() - area.getX(), menuArea.getY() - area.getY());
    }
    pixels::save (picture, juce::File (TAVRO_PICTURES_DIR).getChildFile ("zoom-menu.png"));
    EXPECT_GT (pixels::countDiffering (shot, shot.getBounds(), shot.getPixelAt (2, 2), 60), 200) << "items are drawn";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return menu == nullptr; })) << "the dismissed menu's window is gone";
    editor.removeFromDesktop();
}

// Needs the X input focus, as the zoom menu's picture does.
TEST (EditorPicturesWithFocus, ThePresetMenuWithUserPresets)
{
    ScopedUserPresets userPresets;
    for (const auto& [category, name] : { std::pair ("", "Morning Guitar"), std::pair ("Pads", "Slow Bloom"),
                                          std::pair ("Pads", "Wide Air"), std::pair ("Drums", "Swirl Hats") })
        ASSERT_TRUE (userPresets.library.save ({ category, name, { { "mix", 40.0f } } }).wasOk());
    userPresets.library.fileFor ("Drums", "Broken").replaceWithText ("<TAVROPhaserPreset version=\"1\">");

    PhaserProcessor processor;
    processor.bank.load ({ "Pads", "Slow Bloom", { { "mix", 40.0f } } });
    PhaserEditor editor (processor);
    ASSERT_TRUE (showWithFocusOn (editor, *editor.presetBar)) << "the editor's window has the focus";
    static_cast<juce::Component&> (*editor.presetBar).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    juce::Component::SafePointer<juce::Component> menu (openedMenu (editor));
    ASSERT_NE (menu, nullptr) << "the menu opened in a window of its own";

    const auto panel = pixels::render (editor);
    const auto shot = menu->createComponentSnapshot (menu->getLocalBounds());
    const auto menuArea = editor.getLocalArea (nullptr, menu->getScreenBounds());
    const auto barArea = editor.getLocalArea (editor.presetBar.get(), editor.presetBar->getLocalBounds());

    const auto area = barArea.getUnion (menuArea).expanded (24, 16);
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (panel, -area.getX(), -area.getY());
        g.drawImageAt (shot, menuArea.getX() - area.getX(), menuArea.getY() - area.getY());
    }
    pixels::save (picture, juce::File (TAVRO_PICTURES_DIR).getChildFile ("preset-menu.png"));
    EXPECT_GT (pixels::countDiffering (shot, shot.getBounds(), shot.getPixelAt (2, 2), 60), 500)
        << "items are drawn";
    EXPECT_GT (menuArea.getHeight(), 300);

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return menu == nullptr; })) << "the dismissed menu's window is gone";
    editor.removeFromDesktop();
}

TEST (EditorPictures, TheSaveDialogOverThePanel)
{
    ScopedUserPresets userPresets;
    ASSERT_TRUE (userPresets.library.save ({ "Synth", "Night Drive", {} }).wasOk());
    PhaserProcessor processor;
    processor.setCurrentProgram (13);
    harness::set (processor, "mix", 72.0f);
    PhaserEditor editor (processor);
    editor.timerCallback();

    editor.presetBar->saveAsNew();
    auto* dialog = editor.presetBar->dialog();
    ASSERT_NE (dialog, nullptr);
    dialog->nameField.setText ("Endless Rise, Wetter");
    editor.presetBar->timerCallback();  // the edited mark
    EXPECT_TRUE (dialog->hint.contains (userPresets.library.folder().getFullPathName())) << dialog->hint;
    // The README's picture shows the folder a user has, not the test's own.
    dialog->hint = dialog->hint.replace (userPresets.library.folder().getFullPathName(),
                                         "~/.local/share/TAVRO Phaser/Presets");
    for (int zoom : { 1, 2 })
    {
        const auto image = pixels::render (editor, (float) zoom);
        pixels::save (image, juce::File (TAVRO_PICTURES_DIR)
                                 .getChildFile (zoom == 1 ? "preset-save.png" : "preset-save-2x.png"));

        // The box in the middle of the dimmed panel, with the name in its field.
        const auto box = dialog->box() * zoom;
        EXPECT_LT (pixels::brightness (image.getPixelAt (40 * zoom, 600 * zoom)), 0.2f) << "the panel dims";
        EXPECT_GT (
            pixels::countDiffering (image, box, image.getPixelAt (box.getX() + 40, box.getCentreY()), 40),
            800);
    }
    EXPECT_EQ (dialog->box().getCentre(), editor.plate.getLocalBounds().getCentre());
}
