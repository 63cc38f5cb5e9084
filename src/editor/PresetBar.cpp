/*
 * Draws and runs a preset strip: two arrows step through factory and user presets, and the middle
 * opens a menu whose item ids are decoded in menuChosen. Loads go through the edit session and end
 * in loaded(), which copies the bank's origin into `shown`, the copy that the text lines are
 * written from. A timer compares that copy and the edited state with the bank and repaints on a
 * difference. Save, rename, delete, import and export work on library files and report through a
 * single dialog slot, filled by present() and emptied by closeDialog(). Menus, dialogs and file
 * choosers answer later, so their callbacks carry copies of what they need.
 */
#include "editor/PresetBar.h"

#include <filesystem>

#include "TavroArt.h"
#include "ui/Drawing.h"
#include "ui/Keys.h"
#include "ui/Palette.h"

namespace presets
{
namespace
{
const char* const kTooltip = "Starting points for vocals, bass, guitar, drums and more. Click for the list, or use the arrows.";
// Built with fromUTF8 because juce::String's plain char constructor expects ASCII, and these bytes
// are not.
const juce::String kEllipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// A user preset is known by category and name together, so two with one name in different
// categories stay distinct. The isUser() test comes first, so a factory origin never ticks a user
// entry that happens to share its name.
bool sameUser (const Origin& o, const Library::Entry& e)
{
    return o.isUser() && o.name == e.name && o.category == e.category;
}

// A path as a user reads it: the home folder as "~".
juce::String shortPath (const juce::File& file)
{
    // A file at Music/a under the home folder reads "~/Music/a". The home folder itself is not its
    // own child, so it keeps its full path, as does anything outside it.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return file.isAChildOf (home) ? "~/" + file.getRelativePathFrom (home) : file.getFullPathName();
}

juce::String quoted (const juce::String& text)
{
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + text + juce::String::fromUTF8 ("\xe2\x80\x9d");
}
// Slack handed to the bank's comparison, so that a tiny rounding difference need not count as an
// edit.
constexpr float kEditedTolerance = 1e-4f;

// The recessed frame: corners of `border` image pixels drawn at half scale, edges and centre
// stretched, each piece covering exactly its own rectangle.
void drawFrame (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, int border)
{
    if (! image.isValid())
        return;

    // With a border of 28 each corner covers 14 units on screen. For an image 200 wide the source
    // columns start at 0, 28 and 172, and only the middle one, 144 wide, stretches with the bar.
    const float d = (float) border / 2.0f;
    const int W = image.getWidth(), H = image.getHeight();
    const float xs[] = { r.getX(), r.getX() + d, r.getRight() - d, r.getRight() };
    const float ys[] = { r.getY(), r.getY() + d, r.getBottom() - d, r.getBottom() };
    const int sxs[] = { 0, border, W - border, W };
    const int sys[] = { 0, border, H - border, H };

    // Images are drawn with the context's current opacity, so one left over from an earlier
    // translucent colour would fade the frame.
    g.setOpacity (1.0f);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const float dw = xs[column + 1] - xs[column], dh = ys[row + 1] - ys[row];
            const int sw = sxs[column + 1] - sxs[column], sh = sys[row + 1] - sys[row];
            if (dw <= 0.0f || dh <= 0.0f || sw <= 0 || sh <= 0)
                continue;  // no room between the corners

            const auto piece = image.getClippedImage ({ sxs[column], sys[row], sw, sh });
            if (piece.isValid())
                g.drawImageTransformed (piece, juce::AffineTransform::scale (dw / (float) sw, dh / (float) sh)
                                                   .translated (xs[column], ys[row]));
        }
    }
}
} // namespace

PresetBar::PresetBar (Bank& bankIn, EditSession& sessionIn, juce::Colour accentIn)
    : bank (&bankIn)
    , session (sessionIn)
    , accent (accentIn)
    , showFolderOf ([] (const juce::File& folder) { folder.startAsProcess(); })
{
    // Keyboard focus must be asked for, or keyPressed would not receive the arrow and Return keys.
    // The scan requested here starts reading user presets before the first menu opens. The timer
    // ticks about six times a second, which is how soon an edit shows up in the strip.
    setTooltip (kTooltip);
    setTitle ("Preset");
    setWantsKeyboardFocus (true);
    backgroundScan.request();
    startTimer (166);
}

PresetBar::~PresetBar()
{
    // This dismisses all active JUCE menus, not just the bar's own, so it runs only when the bar
    // believes its menu is open.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    // The dialog is owned here but is a child of the host component, so it is taken out of the
    // host before its owner goes.
    if (openDialog != nullptr && openDialog->getParentComponent() != nullptr)
        openDialog->getParentComponent()->removeChildComponent (openDialog.get());
}

int PresetBar::shownPreset() const
{
    // The range check makes the result safe to use as an index into presetList whenever it is not
    // -1, including when the bank is empty.
    const int c = bank->current();
    return c >= 0 && c < bank->size() ? c : -1;
}

juce::String PresetBar::nameLine() const
{
    // A user origin wins over the factory index. `shown` is a copy, so a change made directly on
    // the bank appears here only after loaded() or the next timer tick.
    if (shown.isUser())
        return shown.name.toUpperCase();
    const int c = shownPreset();
    return c < 0 ? juce::String ("PRESETS") : bank->presetList[(size_t) c].name.toUpperCase();
}

juce::String PresetBar::categoryLine() const
{
    // An empty result means that nothing is loaded, and paint relies on that to dim the name and
    // give it the full height. A user preset without a category therefore answers "USER" rather
    // than an empty string.
    juce::String category;
    if (shown.isUser())
        category = shown.category.isEmpty() ? juce::String ("USER") : shown.category.toUpperCase();
    else if (const int c = shownPreset(); c >= 0)
        category = bank->presetList[(size_t) c].category.toUpperCase();
    else
        return {};
    return category + (edited ? "  -  EDITED" : "");
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

// Every load and successful save ends here, after the bank's origin is up to date, because the
// origin is copied now. Calling it earlier would show the previous preset until the timer caught
// up.
void PresetBar::loaded()
{
    edited = false;
    shown = bank->origin();
    // The loaded values are not needed for display. timerCallback clears the same field before
    // comparing, so the two copies can match; keeping it here could make them look different.
    shown.loaded.clear();
    repaint();
    // The handler is told so that a screen reader announces the new value; there may be none,
    // hence the check.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PresetBar::loadPreset (int index)
{
    session.load (index);
    loaded();
}

// A preset listed but not read yet is read now; false when it cannot be.
bool PresetBar::loadUser (const Library::Entry& listed)
{
    // An entry already read is used as it stands, without touching the file again. The readable()
    // check has to come before the preset is dereferenced, and on failure the current settings and
    // `shown` are left alone.
    const auto entry = listed.unread() ? library.read (listed.file) : listed;
    if (! entry.readable())
        return false;
    session.load (*entry.preset);
    loaded();
    return true;
}

void PresetBar::step (int direction)
{
    // A fresh scan puts presets saved since the last one into the sequence. It also replaces
    // userPresets, so the pointers gathered below are good only until the next scan.
    userPresets = library.scan (kReadsPerScan);

    // Factory presets, then the user presets not known to be unreadable, in menu order.
    std::vector<const Library::Entry*> users;
    for (const auto& entry : userPresets)
        if (entry.readable() || entry.unread())
            users.push_back (&entry);

    // Positions run over one combined list: 0 up to the factory count, then the users. With no
    // presets at all it stops here, which also keeps the modulo below from dividing by zero.
    const int n = bank->size() + (int) users.size();
    if (n == 0)
        return;

    // The factory index is tried first, and the user list is searched only when there is none. If
    // neither matches, c stays -1 and stepping enters the list at its start going forward, or at
    // its end going back.
    const auto origin = bank->origin();
    int c = shownPreset();
    for (size_t i = 0; i < users.size() && c < 0; ++i)
        if (sameUser (origin, *users[i]))
            c = bank->size() + (int) i;

    // One that turns out unreadable when it is read is passed by, as the menu greys it.
    int next = c < 0 ? (direction < 0 ? n - 1 : 0) : (c + (direction < 0 ? n - 1 : 1)) % n;
    // Going back adds n - 1 instead of subtracting 1, so the remainder is never negative. With 5
    // factory and 2 user presets n is 7: back from 0 gives 6 % 7 = 6, and forward from 6 gives 7 %
    // 7 = 0. At most n tries visit each position once, so a list of unreadable files ends the loop
    // without loading.
    for (int tries = 0; tries < n; ++tries, next = (next + (direction < 0 ? n - 1 : 1)) % n)
    {
        if (next < bank->size())
        {
            loadPreset (next);
            return;
        }
        // Taking the factory count off turns the combined position into an index in `users`: with
        // 5 factory presets, position 6 is users[1].
        if (loadUser (*users[(size_t) (next - bank->size())]))
            return;
    }
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    // At a width of 200, x from 0 to 29 steps back, 171 to 199 steps forward, and 30 to 170 opens
    // the menu. These zones follow the arrows drawn in paint, so change both together.
    if (e.x <= 29)
        step (-1);
    else if (e.x > getWidth() - 30)
        step (+1);
    else
        showMenu();
}

// Taken from the last scan or listing, so callers refresh userPresets first. Uncategorised presets
// add nothing, and each category appears once, in the order first met.
juce::StringArray PresetBar::userCategories() const
{
    juce::StringArray categories;
    for (const auto& entry : userPresets)
        if (entry.category.isNotEmpty())
            categories.addIfNotAlreadyThere (entry.category);
    return categories;
}

juce::PopupMenu PresetBar::buildMenu()
{
    // The scan has to come before the items are made, since their ids are positions in
    // userPresets. It reads a limited number of files; the background request lets the rest be
    // read for later menus.
    userPresets = library.scan (kReadsPerScan);
    backgroundScan.request();
    const auto origin = bank->origin();

    juce::StringArray categories;
    // Categories keep the order in which the bank first mentions them, and the presets of one
    // category need not be adjacent in the bank.
    for (const auto& preset : bank->presetList)
        categories.addIfNotAlreadyThere (preset.category);

    const int c = bank->current();
    juce::PopupMenu menu;

    for (const auto& category : categories)
    {
        menu.addSectionHeader (category.toUpperCase());
        // Ids start at 1 because a menu result of 0 means dismissed; menuChosen takes the 1 off
        // again.
        for (int i = 0; i < bank->size(); ++i)
            if (bank->presetList[(size_t) i].category == category)
                menu.addItem (i + 1, bank->presetList[(size_t) i].name, true, i == c);
    }

    // The user's presets under the factory's, a section per category; one that cannot be read is
    // listed, greyed, with the reason.
    juce::String section = "-";
    for (size_t i = 0; i < userPresets.size(); ++i)
    {
        const auto& entry = userPresets[i];
        // A header is added whenever the category changes, so the entries must come grouped by
        // category. `section` starts as "-" rather than empty so that uncategorised presets at the
        // top still get their "USER" header.
        if (entry.category != section)
        {
            section = entry.category;
            menu.addSectionHeader (section.isEmpty() ? juce::String ("USER")
                                                     : "USER: " + section.toUpperCase());
        }
        // The third entry gets 1002. Unreadable entries use up an id as well, which keeps id and
        // position in step.
        const int id = kFirstUser + (int) i;
        if (entry.readable() || entry.unread())
            menu.addItem (id, entry.name, true, sameUser (origin, entry));
        else
            menu.addItem (id, entry.name + "  (cannot be read: " + entry.error + ")", false, false);
    }

    // Rename and Delete need a file to act on, so they are enabled only while the source preset is
    // still in the folder. Save stays enabled without one, since saveCurrent then turns into Save
    // As.
    const bool onUserPreset = currentEntry().has_value();
    menu.addSeparator();
    menu.addItem (saveItem, "Save", true);
    menu.addItem (saveAsItem, "Save As" + kEllipsis, true);
    menu.addItem (renameItem, "Rename" + kEllipsis, onUserPreset);
    menu.addItem (deleteItem, "Delete", onUserPreset);
    menu.addItem (importItem, "Import" + kEllipsis, true);
    menu.addItem (exportItem, "Export" + kEllipsis, true);
    menu.addItem (folderItem, "Show the presets folder", true);
    return menu;
}

void PresetBar::showMenu()
{
    menuOpen = true;
    auto menu = buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());  // the rack's, as the panel's other menus
    // The call returns at once and the answer comes later, when the bar may already be deleted;
    // the SafePointer then reads null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (3),
                        [safe = juce::Component::SafePointer<PresetBar> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->menuChosen (result);
                        });
}

void PresetBar::menuChosen (int result)
{
    // Cleared before anything else, for dismissals too, or the destructor and the timer would go
    // on treating the menu as open.
    menuOpen = false;
    if (result <= 0)
        return;

    // With 60 factory presets, results 1 to 60 load indices 0 to 59. User results are checked
    // against the size of userPresets, which must not be refilled between building the menu and
    // this call.
    if (result <= bank->size())
        loadPreset (result - 1);
    else if (result >= kFirstUser && result < kFirstUser + (int) userPresets.size())
    {
        // One listed before it was read may turn out unreadable only now.
        auto entry = userPresets[(size_t) (result - kFirstUser)];
        const bool wasUnread = entry.unread();
        // Read here rather than left to loadUser so that the error text is at hand for the
        // message. The copy in `entry` is what changes; the list keeps its unread one.
        if (wasUnread)
            entry = library.read (entry.file);
        if (! loadUser (entry) && wasUnread)
            present (PresetDialog::tell ("Cannot load",
                                         quoted (entry.name) + " cannot be read: " + entry.error + "."));
    }
    else if (result == saveItem)
        saveCurrent();
    else if (result == saveAsItem)
        saveAsNew();
    else if (result == renameItem)
        renameCurrent();
    else if (result == deleteItem)
        deleteCurrent();
    else if (result == importItem)
        chooseFile (true);
    else if (result == exportItem)
        chooseFile (false);
    else if (result == folderItem)
        revealFolder();
}

//==============================================================================
std::optional<Library::Entry> PresetBar::currentEntry() const
{
    // Looks at the disk on each call, so a preset deleted elsewhere yields nothing. Existence is
    // all that is checked: the entry returned may still be unreadable.
    const auto origin = bank->origin();
    if (! origin.isUser())
        return std::nullopt;

    const auto file = library.fileFor (origin.category, origin.name);
    if (! file.existsAsFile())
        return std::nullopt;
    return library.read (file);
}

Preset PresetBar::currentSettings (const juce::String& name, const juce::String& category) const
{
    Preset preset { category, name, {} };
    // getValue() is normalised from 0 to 1, and convertFrom0to1 turns it into the parameter's own
    // units: 0.25 on a linear range of 0 to 100 is stored as 25. Values are paired with parameter
    // ids, so they do not depend on position.
    for (auto* parameter : bank->parameters())
        preset.values.push_back ({ parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });
    return preset;
}

void PresetBar::present (std::unique_ptr<PresetDialog> dialog)
{
    // The previous dialog goes first, so at most one is open. A callback of the open dialog may
    // therefore call present() to put a follow-up question in its place.
    closeDialog();
    openDialog = std::move (dialog);
    auto* raw = openDialog.get();
    raw->onClose = [this, raw]
    {
        // A dialog that has been replaced may still report that it closed. Comparing with `raw`
        // keeps that late call from closing its successor.
        if (openDialog.get() == raw)
            closeDialog();
    };

    // Over the whole plate, which the bar sits on.
    auto* host = getParentComponent() != nullptr ? getParentComponent() : this;
    host->addAndMakeVisible (*raw);
    raw->setBounds (host->getLocalBounds());
    raw->toFront (false);
}

// The dialog may be closing from inside one of its own callbacks: it goes out of sight now and is
// deleted once the message loop comes round.
void PresetBar::closeDialog()
{
    if (openDialog == nullptr)
        return;

    // callAsync takes a std::function, which must be copyable, so ownership moves to a shared_ptr
    // that the lambda can hold. The empty lambda exists only to keep the dialog alive until the
    // message has run.
    std::shared_ptr<PresetDialog> retired (openDialog.release());
    retired->setVisible (false);
    if (auto* parent = retired->getParentComponent())
        parent->removeChildComponent (retired.get());
    juce::MessageManager::callAsync ([retired] {});
    // Focus comes back to the bar so that its keys work again once the dialog is gone.
    if (isShowing())
        grabKeyboardFocus();
}

// Writes the settings as a user preset, asking first when the name is taken. Answers with what to
// show in the name dialog: a failure, or nothing.
juce::String PresetBar::saveTo (const juce::String& name, const juce::String& category, bool confirmed)
{
    const auto target = library.fileFor (category, name);
    const auto origin = bank->origin();
    const bool isCurrent = origin.isUser() && origin.name == name && origin.category == category;

    // Saving over the preset the settings came from needs no question; any other existing file
    // does. `confirmed` is true when the user has already agreed or chose plain Save.
    if (! confirmed && target.exists() && ! isCurrent)
    {
        present (PresetDialog::ask (
            "Replace preset",
            quoted (name) + (category.isEmpty() ? juce::String() : " in " + category) +
                " already exists. Replace it with these settings?",
            "Replace",
            [this, name, category]
            {
                // Runs when the question is answered, after the name dialog has been replaced, so
                // a failure gets a dialog of its own instead of being returned.
                if (const auto problem = saveTo (name, category, true); problem.isNotEmpty())
                    present (PresetDialog::tell ("Cannot save", problem));
            }));
        // Empty means no failure to show in the name dialog; nothing has been written yet.
        return {};
    }

    const auto result = library.save (currentSettings (name, category));
    if (result.failed())
        return result.getErrorMessage();

    // Reached only after the file is written, so a failed save leaves the origin as it was. The
    // current values become the new reference for edits, and loaded() must follow to copy this
    // origin and clear the edited mark.
    bank->setOrigin ({ -1, name, category, bank->values() });
    loaded();
    return {};
}

void PresetBar::saveCurrent()
{
    const auto entry = currentEntry();
    if (! entry.has_value())
    {
        saveAsNew();
        return;
    }
    if (const auto problem = saveTo (entry->name, entry->category, true); problem.isNotEmpty())
        present (PresetDialog::tell ("Cannot save", problem));
}

void PresetBar::saveAsNew()
{
    // Refreshed before the dialog is built, because userCategories() draws its suggestions from
    // this list.
    userPresets = library.list();
    const auto origin = bank->origin();
    juce::String name, category;
    if (origin.isUser())
        name = origin.name, category = origin.category;
    else if (const int c = shownPreset(); c >= 0)
        name = bank->presetList[(size_t) c].name, category = bank->presetList[(size_t) c].category;

    present (PresetDialog::askName ("Save preset", name, category, userCategories(), "Save",
                                    [this] (const juce::String& n, const juce::String& c)
                                    { return saveTo (n, c, false); }));
    // Set after present(), which has by then moved the new dialog into openDialog.
    openDialog->hint = "Your presets are kept in " + shortPath (library.folder()) +
                       ", a folder per category, for every instance and format.";
}

void PresetBar::renameCurrent()
{
    const auto entry = currentEntry();
    if (! entry.has_value())
        return;

    userPresets = library.list();
    // Captures the entry by value, since it runs from a dialog callback after renameCurrent has
    // returned. Only name and category change in the origin; its loaded values stay, so renaming
    // does not hide unsaved edits.
    auto renameTo = [this, entry] (const juce::String& name, const juce::String& category) -> juce::String
    {
        const auto result = library.rename (*entry, category, name);
        if (result.failed())
            return result.getErrorMessage();
        auto origin = bank->origin();
        origin.name = name;
        origin.category = category;
        bank->setOrigin (origin);
        // Emptied so that the next timer tick finds a difference from the bank's origin and
        // repaints with the new name.
        shown = {};
        return {};
    };

    present (PresetDialog::askName (
        "Rename preset", entry->name, entry->category, userCategories(), "Rename",
        [this, entry, renameTo] (const juce::String& name, const juce::String& category) -> juce::String
        {
            if (name == entry->name && category == entry->category)
                return {};
            const auto target = library.fileFor (category, name);
            std::error_code ec;
            // On a file system that ignores case, renaming "Warm" to "warm" finds an existing
            // target that is the preset's own file, and this test avoids asking to replace it. The
            // error_code overload does not throw; when the target is missing it answers false, and
            // the exists() check then settles the matter.
            const bool sameFile = std::filesystem::equivalent (
                target.getFullPathName().toStdString(), entry->file.getFullPathName().toStdString(), ec);
            if (target.exists() && ! sameFile)
            {
                present (PresetDialog::ask (
                    "Replace preset", quoted (name) + " already exists. Replace it?", "Replace",
                    [this, renameTo, name, category]
                    {
                        if (const auto problem = renameTo (name, category); problem.isNotEmpty())
                            present (PresetDialog::tell ("Cannot rename", problem));
                    }));
                return {};
            }
            return renameTo (name, category);
        }));
}

void PresetBar::deleteCurrent()
{
    const auto entry = currentEntry();
    if (! entry.has_value())
        return;

    present (PresetDialog::ask ("Delete preset",
                                "Delete " + quoted (entry->name) +
                                    "? Its file goes from the presets folder; the "
                                    "settings stay as they are.",
                                "Delete",
                                [this, entry]
                                {
                                    // The origin is cleared only once the file is gone. The
                                    // parameters are not touched, and the timer brings the display
                                    // in line with the empty origin.
                                    if (const auto result = library.remove (*entry); result.failed())
                                        present (
                                            PresetDialog::tell ("Cannot delete", result.getErrorMessage()));
                                    else
                                        bank->setOrigin ({});
                                }));
}

void PresetBar::importFrom (const juce::File& file)
{
    // The chosen file is read and checked before anything is copied, so an unreadable one leaves
    // the folder and the settings unchanged.
    const auto entry = library.read (file);
    if (! entry.readable())
    {
        present (PresetDialog::tell ("Cannot import",
                                     quoted (file.getFileName()) +
                                         " is not a preset this plug-in can read: " + entry.error + "."));
        return;
    }

    // Copied into the folder under its own name and category, then loaded.
    auto copyIn = [this, entry]
    {
        const auto result = library.save (*entry.preset);
        if (result.failed())
        {
            present (PresetDialog::tell ("Cannot import", result.getErrorMessage()));
            return;
        }
        // Loaded from the copy in the folder, not from the chosen file, so what plays is what was
        // stored.
        loadUser (library.read (library.fileFor (entry.preset->category, entry.preset->name)));
    };

    const auto target = library.fileFor (entry.preset->category, entry.preset->name);
    // The name inside the preset decides the target, not the file's own name. Importing a file
    // that already sits at its target asks nothing.
    if (target.exists() && target != file)
        present (PresetDialog::ask ("Replace preset",
                                    quoted (entry.preset->name) +
                                        " already exists. Replace it with the imported one?",
                                    "Replace", copyIn));
    else
        copyIn();
}

void PresetBar::exportTo (const juce::File& file)
{
    const auto origin = bank->origin();
    // The file's name is used only when no preset is the source; otherwise the exported preset
    // keeps its source's name and category, whatever the file is called.
    auto name = file.getFileNameWithoutExtension();
    juce::String category;
    if (origin.isUser())
        name = origin.name, category = origin.category;
    else if (const int c = shownPreset(); c >= 0)
        name = bank->presetList[(size_t) c].name, category = bank->presetList[(size_t) c].category;

    // whyNotAName answers with a reason when a name is not allowed and with nothing when it is, so
    // a refused name gives way to a fixed one.
    if (Library::whyNotAName (name).isNotEmpty())
        name = "Exported";
    if (const auto result = library.write (currentSettings (name, category), file); result.failed())
        present (PresetDialog::tell ("Cannot export", result.getErrorMessage()));
}

void PresetBar::chooseFile (bool forImport)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto pattern = juce::String ("*") + Library::kExtension;
    // Held as a member because a FileChooser must outlive its asynchronous call; a local one would
    // be destroyed on return. An export suggests the shown name in lower case, or "presets" when
    // none is loaded.
    chooser = std::make_unique<juce::FileChooser> (
        forImport ? "Import a preset" : "Export the preset",
        forImport ? home : home.getChildFile (nameLine().toLowerCase() + Library::kExtension), pattern);
    const auto chooserFlags =
        juce::FileBrowserComponent::canSelectFiles |
        (forImport ? juce::FileBrowserComponent::openMode
                   : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting);

    chooser->launchAsync (
        chooserFlags,
        [safe = juce::Component::SafePointer<PresetBar> (this), forImport] (const juce::FileChooser& fc)
        {
            // A cancelled chooser gives an empty File, which must not reach the import or export.
            if (safe == nullptr || fc.getResult() == juce::File())
                return;
            auto file = fc.getResult();
            if (forImport)
                safe->importFrom (file);
            else
                safe->exportTo (file.hasFileExtension (Library::kExtension)
                                    ? file
                                    : file.withFileExtension (Library::kExtension));
        });
}

void PresetBar::revealFolder()
{
    const auto folder = library.folder();
    // The folder may not exist before the first save, so it is made here; createDirectory also
    // succeeds when it is already there.
    if (const auto made = folder.createDirectory(); made.failed())
    {
        present (PresetDialog::tell ("Cannot make the folder",
                                     folder.getFullPathName() + ": " + made.getErrorMessage()));
        return;
    }
    if (showFolderOf)
        showFolderOf (folder);
}

//==============================================================================
bool PresetBar::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on. Host shortcuts are tested first, so a combination with an
    // arrow key or Return reaches the host instead of changing the preset.
    if (ui::isHostShortcut (key))
        return false;
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
        step (-1);
    else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
        step (+1);
    else if (key.isKeyCode (juce::KeyPress::returnKey))
        showMenu();
    else
        return false;  // Space is the host's play key
    return true;
}

bool PresetBar::differsFromLoad() const { return bank->differsFromLoad (kEditedTolerance); }

void PresetBar::timerCallback()
{
    // A menu left open while the editor went away is closed here.
    if (menuOpen && ! isShowing())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuOpen = false;
    }

    // The state is polled, as the bar does not listen for parameter changes. It repaints only when
    // the edited state or the origin differs from what is shown, so idle ticks cost no drawing.
    const bool nowEdited = differsFromLoad();
    auto origin = bank->origin();
    origin.loaded.clear();

    if (nowEdited != edited || origin != shown)
    {
        edited = nowEdited;
        shown = origin;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    using juce::uint8;
    const auto r = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (juce::Colour (0xFF0B0A09u));
    g.fillRoundedRectangle (r.reduced (2.0f), 6.0f);
    drawFrame (g, juce::ImageCache::getFromMemory (TavroArt::recess2_png, TavroArt::recess2_pngSize), r, 28);

    if (hovering)
    {
        g.setColour (accent.withAlpha ((uint8) 0x80));
        g.drawRoundedRectangle (r.reduced (2.5f), 6.0f, 1.0f);
    }

    // The two arrows, always drawn.
    auto zone = r.reduced (4.0f, 0.0f);
    // Both arrow zones are cut from `zone` before any text is placed, so the text is centred in
    // what remains. At a width of 200, zone is 191 wide and 139 is left after two arrows of 26;
    // the min() keeps a very narrow bar from asking for more than there is.
    const auto left = zone.removeFromLeft (std::min (26.0f, zone.getWidth()));
    const auto right = zone.removeFromRight (std::min (26.0f, zone.getWidth()));
    const float cy = r.getCentreY();
    juce::Path arrows;
    arrows.addTriangle (left.getCentreX() + 2.7f, cy - 4.5f, left.getCentreX() + 2.7f, cy + 4.5f, left.getCentreX() - 3.6f, cy);
    arrows.addTriangle (right.getCentreX() - 2.7f, cy - 4.5f, right.getCentreX() - 2.7f, cy + 4.5f, right.getCentreX() + 3.6f, cy);
    g.setColour (ui::colours::dim);
    g.fillPath (arrows);

    // Category above, name below; "PRESETS" in the dim colour until a preset is loaded.
    const auto category = categoryLine();
    if (category.isNotEmpty())
    {
        // removeFromTop shortens `zone`, so the name below is centred in the rest: at a height of
        // 40, zone is 39 high and the category takes about 16.4. Without a category the name has
        // it all.
        auto band = zone.removeFromTop (std::min (0.42f * zone.getHeight(), zone.getHeight()));
        band.removeFromTop (3.0f);
        g.setFont (ui::engraved (9.0f, true, 0.12f));
        g.setColour (accent.withAlpha ((uint8) 0xD9));
        g.drawText (category, band, juce::Justification::centred, true);
    }

    g.setFont (ui::engraved (13.0f, true, 0.08f));
    g.setColour (category.isEmpty() ? ui::colours::dim : ui::colours::text);
    g.drawFittedText (nameLine(), zone.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

// For screen readers: a button whose value is the current preset. Increment and decrement step to
// the next and previous preset (factory, then user); pressing opens the list.
std::unique_ptr<juce::AccessibilityHandler> PresetBar::createAccessibilityHandler()
{
    // A class local to a member function has that function's access, which lets it call the
    // private loadPreset.
    struct CurrentPreset : juce::AccessibilityValueInterface
    {
        explicit CurrentPreset (PresetBar& b) : bar (b) {}
        bool isReadOnly() const override { return false; }
        // The range starts at 0, so "no factory preset", -1, is reported as 0; the string form
        // below is what tells the two apart.
        double getCurrentValue() const override { return std::max (0, bar.shownPreset()); }
        void setValue (double v) override
        {
            // Values arrive as doubles and are rounded to an index; one outside the bank is
            // ignored rather than clamped.
            const int index = juce::roundToInt (v);
            if (index >= 0 && index < bar.bank->size())
                bar.loadPreset (index);
        }
        void setValueAsString (const juce::String&) override {}
        juce::String getCurrentValueAsString() const override
        {
            if (bar.shown.isUser())
                return (bar.shown.category.isEmpty() ? juce::String ("User") : bar.shown.category) + ": " +
                       bar.shown.name;
            const int c = bar.shownPreset();
            return c < 0 ? juce::String ("no preset loaded") : bar.bank->presetList[(size_t) c].category + ": " + bar.bank->presetList[(size_t) c].name;
        }
        // With 60 presets the range is 0 to 59 in steps of 1. The max() keeps the upper end above
        // the lower when the bank holds one preset or none.
        AccessibleValueRange getRange() const override { return { { 0.0, (double) std::max (1, bar.bank->size() - 1) }, 1.0 }; }
        PresetBar& bar;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { showMenu(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] { showMenu(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<CurrentPreset> (*this) });
}

} // namespace presets
