#include "presets/Library.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "state/StateText.h"

namespace presets
{
namespace
{
const juce::String kRootTag ("TAVROPhaserPreset");

// The XML-to-element step is the saved state's bounded reader; the checks before it only find the
// reason to tell the user when it refuses a text.
std::unique_ptr<juce::XmlElement> readXml (std::string_view text, juce::String& error)
{
    if (! statetext::isPlainXml (text))
    {
        error = "it holds XML markup a preset never has (a DTD or entity, a comment or a CDATA section)";
        return {};
    }

    // JUCE's reader takes a document cut off inside its root's start tag for a whole one.
    const auto end = text.find_last_not_of (" \t\r\n");
    if (end == std::string_view::npos || text[end] != '>')
    {
        error = "it is not well-formed XML (cut off?)";
        return {};
    }
    if (! statetext::isShallow (text))
    {
        error = "its elements are nested too deeply or are not well-formed XML";
        return {};
    }

    auto xml = statetext::readXml (text);
    if (xml == nullptr)
        error = "it is not well-formed XML";
    return xml;
}

// A whole-string decimal number, as a float: "60", "-12.5", "1e3", with spaces around. Not "inf",
// "nan", hexadecimal or anything with text after it. Beyond a float's range it is the largest float
// of its sign (a parameter then clamps it).
std::optional<float> readValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    const std::string_view s (trimmed.toRawUTF8(), trimmed.getNumBytesAsUTF8());
    auto digits = s;
    if (! digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix (1);
    if (digits.empty() || ! (std::isdigit ((unsigned char) digits.front()) || digits.front() == '.'))
        return std::nullopt;

    float value = 0.0f;
    const auto* end = digits.data() + digits.size();
    const auto [next, error] = std::from_chars (digits.data(), end, value);
    if (next != end)
        return std::nullopt;

    const bool negative = s.front() == '-';
    if (error == std::errc::result_out_of_range)
    {
        double wide = 0.0;
        std::from_chars (digits.data(), end, wide);
        const bool tiny = std::abs (wide) < 1.0;
        value = tiny ? 0.0f : std::numeric_limits<float>::max();
    }
    else if (error != std::errc())
    {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The shortest text that reads back as the same float.
juce::String writeValue (float value)
{
    char text[32] = {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    return juce::String (text, (size_t) (result.ptr - text));
}

bool isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}

const juce::String tooLarge ("it is larger than " + juce::String (Library::kMaxBytes / 1024) +
                             " KB, far more than a preset holds");

juce::Result failure (const juce::String& message)
{
    return juce::Result::fail (message);
}
}  // namespace

Library::Library (juce::File folder)
    : replaceFile ([] (const juce::File& temporary, const juce::File& target)
                   { return temporary.moveFileTo (target); })
    , root (std::move (folder))
{
}

juce::File Library::defaultFolder()
{
    // The XDG rule: only an absolute path counts.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base =
        juce::File::isAbsolutePath (dataHome)
            ? juce::File (dataHome)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("TAVRO Phaser").getChildFile ("Presets");
}

juce::String Library::whyNotAName (const juce::String& text, bool isCategory)
{
    const auto what = juce::String (isCategory ? "A category" : "A name");

    if (text.isEmpty())
        return isCategory ? juce::String() : what + " cannot be empty.";
    if (text.trim() != text)
        return what + " cannot begin or end with a space.";
    if (text.startsWithChar ('.'))
        return what + " cannot begin with a dot.";
    if (text.containsAnyOf ("/\\:*?\"<>|"))
        return what + " cannot hold any of / \\ : * ? \" < > |, which are not allowed in file names.";
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return what + " cannot hold control characters.";
    if (text.length() > kMaxNameLength)
        return what + " can be at most " + juce::String (kMaxNameLength) + " characters long.";
    return {};
}

Library::Parsed Library::parse (std::string_view text)
{
    auto fail = [] (const juce::String& message) { return Parsed { std::nullopt, message }; };

    if (text.empty())
        return fail ("the file is empty");
    if ((juce::int64) text.size() > kMaxBytes)
        return fail (tooLarge);
    for (const char c : text)
        if (((unsigned char) c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            return fail ("it holds binary data, not text");
    if (! statetext::isValidUtf8 (text))
        return fail ("it is not UTF-8 text");

    juce::String error;
    const auto xml = readXml (text, error);
    if (xml == nullptr)
        return fail (error);

    if (xml->getTagName() != kRootTag)
        return fail ("it is not a TAVRO Phaser preset (its root element is <" + xml->getTagName() + ">)");

    const auto version = readValue (xml->getStringAttribute ("version"));
    if (! version || *version < 1.0f || ! juce::exactlyEqual (*version, std::floor (*version)))
        return fail ("it has no format version");

    Preset preset;
    preset.name = xml->getStringAttribute ("name");
    preset.category = xml->getStringAttribute ("category");
    if (const auto why = whyNotAName (preset.name); why.isNotEmpty() && preset.name.isNotEmpty())
        return fail ("its name is not usable: " + why);
    if (const auto why = whyNotAName (preset.category, true); why.isNotEmpty())
        return fail ("its category is not usable: " + why);

    for (const auto* element : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = element->getStringAttribute ("id");
        if (id.isEmpty())
            return fail ("a PARAM has no id");

        const auto written = element->getStringAttribute ("value");
        const auto value = readValue (written);
        if (! value)
            return fail ("the value of " + id + " is not a number: \"" + written + "\"");
        preset.values.push_back ({ id, *value });
    }

    return { std::move (preset), {} };
}

juce::String Library::format (const Preset& preset)
{
    juce::XmlElement xml (kRootTag);
    xml.setAttribute ("version", kFormatVersion);
    xml.setAttribute ("name", preset.name);
    xml.setAttribute ("category", preset.category);

    for (const auto& setting : preset.values)
    {
        auto* element = xml.createNewChildElement ("PARAM");
        element->setAttribute ("id", setting.id);
        element->setAttribute ("value", writeValue (setting.value));
    }
    return xml.toString();
}

juce::File Library::fileFor (const juce::String& category, const juce::String& name) const
{
    const auto folder = category.isEmpty() ? root : root.getChildFile (category);
    return folder.getChildFile (name + kExtension);
}

Library::Entry Library::read (const juce::File& file) const
{
    const auto parent = file.getParentDirectory();
    const bool inFolder = parent == root || parent.getParentDirectory() == root;

    Entry entry;
    entry.file = file;
    entry.name = file.getFileNameWithoutExtension();
    entry.category = inFolder && parent != root ? parent.getFileName() : juce::String();

    if (! file.existsAsFile())
    {
        entry.error = "there is no such file";
        return entry;
    }
    if (file.getSize() > kMaxBytes)
    {
        entry.error = tooLarge;
        return entry;
    }

    // Read no more than the limit, whatever the size said a moment ago.
    juce::MemoryBlock data;
    if (juce::FileInputStream in (file); ! in.openedOk())
    {
        entry.error = "it cannot be opened (" + in.getStatus().getErrorMessage() + ")";
        return entry;
    }
    else
    {
        in.readIntoMemoryBlock (data, kMaxBytes + 1);
    }

    auto parsed = parse ({ static_cast<const char*> (data.getData()), data.getSize() });
    entry.error = parsed.error;
    entry.preset = std::move (parsed.preset);

    if (entry.preset.has_value())
    {
        // A preset in the folder is known by its place; one elsewhere by what it says of itself.
        if (inFolder)
        {
            entry.preset->name = entry.name;
            entry.preset->category = entry.category;
        }
        else
        {
            entry.name = entry.preset->name.isNotEmpty() ? entry.preset->name : entry.name;
            entry.category = entry.preset->category;
        }
    }
    return entry;
}

std::vector<Library::Entry> Library::scan() const
{
    std::vector<Entry> entries;
    if (! root.isDirectory())
        return entries;

    auto addFilesOf = [&] (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension);
        std::sort (
            files.begin(), files.end(),
            [] (const juce::File& a, const juce::File& b)
            { return a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension()) < 0; });
        for (const auto& file : files)
            if (! isHidden (file))
                entries.push_back (read (file));
    };

    addFilesOf (root);

    auto folders = root.findChildFiles (juce::File::findDirectories, false);
    std::sort (folders.begin(), folders.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName()) < 0; });
    for (const auto& folder : folders)
        if (! isHidden (folder))
            addFilesOf (folder);

    return entries;
}

std::optional<Library::Entry> Library::find (const juce::String& what) const
{
    const bool withCategory = what.contains ("/");
    const auto category = what.upToLastOccurrenceOf ("/", false, false);
    const auto name = what.fromLastOccurrenceOf ("/", false, false);

    std::optional<Entry> found;
    for (auto& entry : scan())
    {
        if (! entry.name.equalsIgnoreCase (name) ||
            (withCategory && ! entry.category.equalsIgnoreCase (category)))
            continue;
        if (found.has_value())
            return std::nullopt;  // the same name in two categories: say which
        found = std::move (entry);
    }
    return found;
}

juce::Result Library::write (const Preset& preset, const juce::File& target) const
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return failure ("Cannot make the folder " + folder.getFullPathName() + ": " +
                            made.getErrorMessage());

    // A hidden temporary file in the same folder, so the rename is atomic and a scan never sees it.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return failure ("Cannot write in " + folder.getFullPathName() + ": " +
                            out.getStatus().getErrorMessage());

        const auto text = format (preset);
        out.writeText (text, false, false, "\n");
        out.flush();  // and synced: the rename must not overtake the data
        if (out.getStatus().failed())
            return failure ("Cannot write " + target.getFileName() + ": " +
                            out.getStatus().getErrorMessage());
    }

    if (! replaceFile (temporary.getFile(), target))
        return failure ("Cannot replace " + target.getFullPathName() + "; the old file is unchanged.");
    return juce::Result::ok();
}

juce::Result Library::save (const Preset& preset) const
{
    if (const auto why = whyNotAName (preset.name); why.isNotEmpty())
        return failure (why);
    if (const auto why = whyNotAName (preset.category, true); why.isNotEmpty())
        return failure (why);
    return write (preset, fileFor (preset.category, preset.name));
}

juce::Result Library::rename (const Entry& entry, const juce::String& category,
                              const juce::String& name) const
{
    if (! entry.readable())
        return failure ("\"" + entry.name + "\" cannot be read, so it cannot be renamed.");

    auto preset = *entry.preset;
    preset.category = category;
    preset.name = name;
    const auto target = fileFor (category, name);

    if (const auto saved = save (preset); saved.failed())
        return saved;

    // The old file goes now, unless the new name is the same file (a change of letter case where
    // file names ignore it).
    std::error_code ec;
    const bool sameFile = std::filesystem::equivalent (target.getFullPathName().toStdString(),
                                                       entry.file.getFullPathName().toStdString(), ec);
    if (! sameFile && entry.file.existsAsFile())
        if (! entry.file.deleteFile())
            return failure ("Saved \"" + name + "\", but cannot remove the old file " +
                            entry.file.getFullPathName() + ".");
    return juce::Result::ok();
}

juce::Result Library::remove (const Entry& entry) const
{
    if (! entry.file.deleteFile())
        return failure ("Cannot delete " + entry.file.getFullPathName() + ".");

    // An emptied category folder goes with its last preset.
    const auto folder = entry.file.getParentDirectory();
    if (folder != root && folder.isAChildOf (root) &&
        folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
    return juce::Result::ok();
}

}  // namespace presets
