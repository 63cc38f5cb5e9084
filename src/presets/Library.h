#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// refused file changes nothing. Only regular files are read (a named pipe or a device in the folder
// would block the reader, or never end), and only regular files are replaced.
//
// Reading a large folder takes time: a listing gives the names and places without reading a file,
// and what has been read of a file that has not changed since is remembered (for the whole process:
// every instance's panel and every scan share it).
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
    // in the folder; the name is the file's), and the preset, or the reason it cannot be read. A
    // listing, or a scan that ran out of reads, leaves an entry unread: neither preset nor reason.
    struct Entry
    {
        juce::File file;
        juce::String category, name;
        std::optional<Preset> preset;
        juce::String error;

        bool readable() const { return preset.has_value(); }
        bool unread() const { return ! preset.has_value() && error.isEmpty(); }
    };

    // A folder the listing could not open (the presets folder or a category), and why.
    struct FolderProblem
    {
        juce::File folder;
        juce::String error;
    };

    const juce::File& folder() const { return root; }

    // Every preset file, read: first those without a category, then the categories in natural
    // order, names in natural order within each. A missing folder holds none; folders that cannot
    // be opened are added to `problems`. A scan run on a juce::Thread stops early when the thread is
    // asked to exit.
    std::vector<Entry> scan (std::vector<FolderProblem>* problems = nullptr) const;

    // The same, reading at most `maxReads` files that are not remembered; the others stay unread,
    // for the caller to read when one is wanted (the panel's message thread must not wait for a
    // large folder).
    std::vector<Entry> scan (int maxReads, std::vector<FolderProblem>* problems = nullptr) const;

    // The same order, no file read: only the names and places in the folders.
    std::vector<Entry> list (std::vector<FolderProblem>* problems = nullptr) const;

    // The entry of a preset in the folder, read; `what` is "Name" or "Category/Name" ("/Name" for
    // one without a category), letter case aside (any script). A bare name is the preset without a
    // category if there is one, else the only one of that name in any category. When nothing
    // matches, `whyNot` says so (a name in several categories, a folder that cannot be opened).
    std::optional<Entry> find (const juce::String& what, juce::String* whyNot = nullptr) const;

    // Finds entries of one listing by name, as find() does, without listing or reading again.
    class Index
    {
    public:
        explicit Index (const std::vector<Entry>& listing);
        const Entry* find (const juce::String& what, juce::String* whyNot = nullptr) const;

    private:
        const std::vector<Entry>& entries;
        std::unordered_map<std::string, std::vector<size_t>> byName;  // by folded name
    };

    // Forgets what the process remembers of the files it read (a benchmark measures a first scan).
    static void forgetReadFiles();

    // Whether two names are the same, letter case aside, in any script.
    static bool sameName (const juce::String& a, const juce::String& b);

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

    // A text as one line of a terminal shows it: control characters (a file's name may hold escape
    // sequences, tabs and line breaks) as escapes, \n, \t, \r or \xHH (\u{HHHH} beyond ASCII).
    static juce::String printable (const juce::String& text);

    // Saving writes a temporary file beside the target, syncs it and renames it over the target in
    // one step, so that a reader finds the old file or the new one, whole, and a crash or a full
    // disk mid-save leaves the old file as it was. Only a regular file is replaced (through a
    // symbolic link, the file it points to); a named pipe, a device or a folder is refused. The
    // result's message says what went wrong.
    juce::Result save (const Preset& preset) const;
    juce::Result write (const Preset& preset, const juce::File& target) const;

    // A preset under a new name or category: the new file is written whole before the old one goes.
    juce::Result rename (const Entry& entry, const juce::String& category, const juce::String& name) const;
    juce::Result remove (const Entry& entry) const;

    // The last step of a save, replacing the target with the finished temporary file (a test
    // replaces it to make it fail).
    std::function<bool (const juce::File& temporary, const juce::File& target)> replaceFile;

private:
    static Parsed readFile (const std::string& path, bool* remembered = nullptr);

    juce::File root;
};

}  // namespace presets
