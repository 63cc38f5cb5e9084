#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "presets/Preset.h"
#include "state/StateText.h"

namespace presets
{

// The user's presets on disk: one readable XML file per preset, NAME.tavropreset, in a folder whose
// sub-folders are categories. Owns the folder, the file format (read, validate, write atomically)
// and the scan. Knows only JUCE's core, so the renderer and the tests use it as the plug-in does.
//
// A file is read in full before anything is believed, and refused with a reason for anything a
// preset of ours never holds: a missing or non-numeric value, markup beyond plain XML (no DTD, so
// no entity expansion), bad UTF-8 or binary bytes, more than a saved state may hold (64 KB), or a
// name that could not be a file's. The XML itself goes through the saved state's bounded reader. A
// refused file changes nothing.
class Library
{
public:
    explicit Library (juce::File folder = defaultFolder());

    // $XDG_DATA_HOME/TAVRO Phaser/Presets, by default ~/.local/share/TAVRO Phaser/Presets.
    static juce::File defaultFolder();

    static constexpr const char* kExtension = ".tavropreset";
    static constexpr juce::int64 kMaxBytes = (juce::int64) statetext::kMaxBytes;  // a preset is under 2 KB
    static constexpr int kMaxNameLength = 100;
    static constexpr int kFormatVersion = 1;

    // A preset file as the scan found it: its place (the category is the sub-folder, empty directly
    // in the folder; the name is the file's), and the preset, or the reason it cannot be read.
    struct Entry
    {
        juce::File file;
        juce::String category, name;
        std::optional<Preset> preset;
        juce::String error;

        bool readable() const { return preset.has_value(); }
    };

    const juce::File& folder() const { return root; }

    // Every preset file: first those without a category, then the categories in natural order,
    // names in natural order within each. A missing folder holds none.
    std::vector<Entry> scan() const;

    // The entry of a preset in the folder; `what` is "Name" or "Category/Name". Names are compared
    // without regard to case; a name found in more than one category without one given is no match.
    std::optional<Entry> find (const juce::String& what) const;

    // Where a preset of that category and name lives.
    juce::File fileFor (const juce::String& category, const juce::String& name) const;

    // One file, wherever it is (its place gives category and name as above for files in the
    // folder, the file's own otherwise).
    Entry read (const juce::File& file) const;

    // The text of a preset file: its preset, or why it is not one.
    struct Parsed
    {
        std::optional<Preset> preset;
        juce::String error;
    };
    static Parsed parse (std::string_view text);

    // The text the writer writes for a preset.
    static juce::String format (const Preset& preset);

    // Why the text cannot be a preset's name or category (empty when it can: a category may be
    // empty, a name not).
    static juce::String whyNotAName (const juce::String& text, bool isCategory = false);

    // Saving writes a temporary file beside the target and renames it over the target, so a crash
    // or a full disk mid-save leaves the old file whole. The result's message says what went wrong.
    juce::Result save (const Preset& preset) const;
    juce::Result write (const Preset& preset, const juce::File& target) const;

    // A preset under a new name or category: the new file is written whole before the old one goes.
    juce::Result rename (const Entry& entry, const juce::String& category, const juce::String& name) const;
    juce::Result remove (const Entry& entry) const;

    // The last step of a save, replacing the target with the finished temporary file (a test
    // replaces it to make it fail).
    std::function<bool (const juce::File& temporary, const juce::File& target)> replaceFile;

private:
    juce::File root;
};

}  // namespace presets
