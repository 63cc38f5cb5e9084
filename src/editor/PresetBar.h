#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PresetDialog.h"
#include "presets/BackgroundScan.h"
#include "presets/Bank.h"
#include "presets/Library.h"
#include "processor/EditSession.h"

namespace presets
{

// The header strip that shows the current preset (category above, name below), steps through the
// factory and then the user presets with its two arrows and offers them all in a categorised menu,
// with the actions on user presets: save, save as, rename, delete, import, export, and the folder.
// Marks the category "  -  EDITED" once the parameters no longer match what the preset set.
//
// Loads go through the instance's session, so each is one undo step. Files are the library's: the
// menu scans the folder each time it opens, so a preset saved by another instance is there. The
// message thread reads at most kReadsPerScan files a scan (a scan in the background reads the rest,
// and the library remembers them), so a folder of thousands never freezes the panel; a preset not
// read yet is listed by its name and read when it is chosen.
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    PresetBar (Bank& bank, EditSession& session, juce::Colour accent);
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void timerCallback() override;

    // Menu item IDs: factory presets are their index + 1, user presets kFirstUser + their place in
    // the last scan, then the actions.
    static constexpr int kFirstUser = 1000;
    static constexpr int kReadsPerScan = 200;
    enum Action
    {
        saveItem = 100000,
        saveAsItem,
        renameItem,
        deleteItem,
        importItem,
        exportItem,
        folderItem
    };

    // The menu the bar shows, from a fresh scan of the user presets.
    juce::PopupMenu buildMenu();

    // Steps to the previous or next preset in menu order, wrapping around.
    void step (int direction);

    // What happens when the menu closes with a result (0: dismissed).
    void menuChosen (int result);

    // The preset the bar shows: the bank's current factory preset when it is in the list, else -1.
    int shownPreset() const;

    // What the two text lines say now.
    juce::String nameLine() const;
    juce::String categoryLine() const;

    // The actions on user presets (the menu's; public for tests and screen readers).
    void saveCurrent();
    void saveAsNew();
    void renameCurrent();
    void deleteCurrent();
    void importFrom (const juce::File& file);
    void exportTo (const juce::File& file);
    void revealFolder();

    // The user preset the settings came from, if it is (still) in the folder.
    std::optional<Library::Entry> currentEntry() const;

    // The dialog on the plate, if one is open.
    PresetDialog* dialog() const { return openDialog.get(); }

    Bank* bank;
    EditSession& session;
    Library library;
    std::vector<Library::Entry> userPresets;  // the last scan, in menu order
    juce::Colour accent;
    bool hovering = false;
    bool edited = false;
    bool menuOpen = false;
    Origin shown;

    // How the folder is shown (the desktop's file manager; a test replaces it).
    std::function<void (const juce::File&)> showFolderOf;

private:
    void loadPreset (int index);
    bool loadUser (const Library::Entry& entry);
    void loaded();
    void showMenu();
    void chooseFile (bool forImport);
    bool differsFromLoad() const;
    bool keyPressed (const juce::KeyPress&) override;

    void present (std::unique_ptr<PresetDialog> dialog);
    void closeDialog();
    juce::String saveTo (const juce::String& name, const juce::String& category, bool confirmed);
    Preset currentSettings (const juce::String& name, const juce::String& category) const;
    juce::StringArray userCategories() const;

    std::unique_ptr<PresetDialog> openDialog;
    std::unique_ptr<juce::FileChooser> chooser;
    BackgroundScan backgroundScan { library };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace presets
