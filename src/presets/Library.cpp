#include "presets/Library.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "state/StateText.h"

namespace presets
{
namespace
{
const juce::String kRootTag ("TAVROPhaserPreset");

// Why statetext::isPlainXml refused a text: markup beyond the declaration, or a reference.
juce::String whyNotPlain (std::string_view text)
{
    constexpr auto none = std::string_view::npos;
    auto rest = text;
    if (const auto start = rest.find_first_not_of (" \t\r\n");
        start != none && rest.substr (start, 2) == "<?")
        rest.remove_prefix (rest.find ("?>", start) == none ? 0 : rest.find ("?>", start) + 2);

    if (rest.find ("<!") == none && rest.find ("<?") == none)
        for (auto amp = rest.find ('&'); amp != none; amp = rest.find ('&', amp + 1))
            if (! statetext::isCharacterReference (rest.substr (amp)))
            {
                // Shown up to its ';', at most 12 characters, ASCII only (never half a character).
                auto length = (size_t) 1;
                while (length < 12 && amp + length < rest.size() &&
                       (unsigned char) rest[amp + length] < 0x80 && rest[amp + length - 1] != ';')
                    ++length;
                const auto reference = rest.substr (amp, length);
                return "it holds a reference a preset never has (" +
                       Library::printable (
                           juce::String::fromUTF8 (reference.data(), (int) reference.size())) +
                       "; a preset's text has only &amp; &lt; &gt; &quot; &apos; and the characters XML "
                       "allows)";
            }

    return "it holds XML markup a preset never has (a DTD or entity, a comment or a CDATA section)";
}

// The XML-to-element step is the saved state's bounded reader; the checks before it only find the
// reason to tell the user when it refuses a text.
std::unique_ptr<juce::XmlElement> readXml (std::string_view text, juce::String& error)
{
    if (! statetext::isPlainXml (text))
    {
        error = whyNotPlain (text);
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

// Whether a decimal number beyond a float's range is huge (else it is tiny), from the place of its
// first significant digit and its exponent: no double need hold it ("1e309").
bool isHuge (std::string_view number)
{
    long long wholeDigits = 0, zerosAfterPoint = 0;
    bool point = false, significant = false;
    size_t i = 0;
    for (; i < number.size() && (std::isdigit ((unsigned char) number[i]) || number[i] == '.'); ++i)
    {
        if (number[i] == '.')
            point = true;
        else if (! significant && number[i] == '0')
            zerosAfterPoint += point ? 1 : 0;
        else if ((significant = true) && ! point)
            ++wholeDigits;
    }
    long long order = wholeDigits > 0 ? wholeDigits - 1 : -zerosAfterPoint - 1;

    if (i < number.size() && (number[i] == 'e' || number[i] == 'E'))
    {
        const bool hasSign = i + 1 < number.size() && (number[i + 1] == '-' || number[i + 1] == '+');
        const bool down = hasSign && number[i + 1] == '-';
        i += hasSign ? 2u : 1u;
        long long exponent = 0;
        for (; i < number.size() && std::isdigit ((unsigned char) number[i]); ++i)
            exponent = std::min (exponent * 10 + (number[i] - '0'), 1000000000LL);
        order += down ? -exponent : exponent;
    }
    return order >= 0;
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
        value = isHuge (digits) ? std::numeric_limits<float>::max() : 0.0f;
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

bool isHidden (const char* fileName)
{
    return fileName[0] == '.';
}

const juce::String tooLarge ("it is larger than " + juce::String (Library::kMaxBytes / 1024) +
                             " KB, far more than a preset holds");

juce::Result failure (const juce::String& message)
{
    return juce::Result::fail (message);
}

juce::String errorText (int error)
{
    return juce::String (std::strerror (error));
}

juce::String kindOf (mode_t mode)
{
    return S_ISDIR (mode)    ? "a folder"
           : S_ISFIFO (mode) ? "a named pipe"
           : S_ISCHR (mode)  ? "a character device"
           : S_ISBLK (mode)  ? "a block device"
           : S_ISSOCK (mode) ? "a socket"
                             : "not a file";
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// What a file was when it was read: the same file, unchanged, has the same identity. Only a file
// whose status changed a while before it was read is remembered, since a change within the
// timestamps' resolution might not show (the problem of "racy" timestamps).
struct Identity
{
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;

    explicit Identity (const struct stat& st)
        : device (st.st_dev)
        , inode (st.st_ino)
        , size (st.st_size)
        , modified (st.st_mtim)
        , changed (st.st_ctim)
    {
    }

    bool operator== (const Identity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }

    bool settled() const
    {
        constexpr time_t kSeconds = 2;
        const auto now = std::time (nullptr);
        return changed.tv_sec + kSeconds < now && modified.tv_sec + kSeconds < now;
    }
};

// What the process has read of preset files that have not changed since: every library shares it,
// so that one panel's scan (or a scan in the background) spares the next its reading.
class Remembered
{
public:
    static Remembered& instance()
    {
        static Remembered remembered;
        return remembered;
    }

    std::optional<Library::Parsed> find (const std::string& path, const Identity& identity)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = files.find (path);
        if (it == files.end() || ! (it->second.identity == identity))
            return std::nullopt;
        return it->second.parsed;
    }

    void keep (const std::string& path, const Identity& identity, const Library::Parsed& parsed)
    {
        if (! identity.settled())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        files.insert_or_assign (path, Item { identity, parsed });
    }

    void forgetAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        files.clear();
    }

    // Forgets the files under a folder that a complete listing of it no longer has.
    void keepOnly (const std::string& folder, const std::unordered_set<std::string>& listed)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind (folder, 0) == 0 && listed.count (it->first) == 0 ? files.erase (it)
                                                                                   : std::next (it);
    }

private:
    struct Item
    {
        Identity identity;
        Library::Parsed parsed;
    };
    std::mutex mutex;
    std::unordered_map<std::string, Item> files;
};

// The names in a folder that a listing wants: preset files (of any type but a folder: the reader
// tells why one that is not a regular file cannot be read) or, for the presets folder, category
// folders; hidden ones are skipped (a save's temporary file is hidden). Empty with `error` set when
// the folder cannot be opened; a missing folder holds nothing.
struct Listed
{
    std::vector<std::string> files, folders;
};

Listed listFolder (const std::string& path, bool withFolders, juce::String& error)
{
    Listed listed;
    DIR* dir = ::opendir (path.c_str());
    if (dir == nullptr)
    {
        if (errno != ENOENT)
            error = errorText (errno);
        return listed;
    }

    const std::string_view extension (Library::kExtension);
    while (const auto* item = ::readdir (dir))
    {
        const std::string_view name (item->d_name);
        if (isHidden (item->d_name))
            continue;

        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN)
        {
            struct stat st = {};
            isFolder = ::fstatat (::dirfd (dir), item->d_name, &st, 0) == 0 && S_ISDIR (st.st_mode);
        }

        if (isFolder)
        {
            if (withFolders)
                listed.folders.emplace_back (name);
        }
        else if (name.size() > extension.size() && name.substr (name.size() - extension.size()) == extension)
        {
            listed.files.emplace_back (name);
        }
    }
    ::closedir (dir);
    return listed;
}

// Natural order, as the menu shows them ("Pad 9" before "Pad 10").
void sortNaturally (std::vector<juce::String>& names)
{
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
}

// Folded for comparing names without regard to letter case, in any script: each character's lower
// case in the C.UTF-8 locale (a locale of its own: the host's global locale is not ours to set, and
// the "C" locale folds ASCII only).
std::string folded (const juce::String& text)
{
    static const locale_t utf8 = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto c : text)
        result += (juce::juce_wchar) (utf8 != (locale_t) nullptr
                                          ? ::towlower_l ((wint_t)::towupper_l ((wint_t) c, utf8), utf8)
                                          : (wint_t) juce::CharacterFunctions::toLowerCase (c));
    return result.toStdString();
}
}  // namespace

Library::Library (juce::File folder)
    : replaceFile ([] (const juce::File& temporary, const juce::File& target)
                   { return ::rename (pathOf (temporary).c_str(), pathOf (target).c_str()) == 0; })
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

juce::String Library::printable (const juce::String& text)
{
    juce::String result;
    for (const auto c : text)
    {
        if (c == '\n')
            result << "\\n";
        else if (c == '\t')
            result << "\\t";
        else if (c == '\r')
            result << "\\r";
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else if (c >= 0x80 && c < 0xa0)
            result << "\\u{" << juce::String::toHexString ((int) c).paddedLeft ('0', 4) << "}";
        else
            result += c;
    }
    return result;
}

Library::Parsed Library::parse (std::string_view text)
{
    auto fail = [] (const juce::String& message) { return Parsed { std::nullopt, message }; };

    // A byte-order mark may begin UTF-8 text (some editors write one); the XML starts after it.
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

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

    auto parsed = readFile (pathOf (file));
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

// Only a regular file is opened, and without blocking: a named pipe would wait for a writer and a
// terminal for a line, for ever; a device might never end. The file is checked by name first, so
// that a device is never opened at all, and again once open, in case it was swapped in between.
Library::Parsed Library::readFile (const std::string& path, bool* remembered)
{
    const auto fail = [] (const juce::String& message) { return Parsed { std::nullopt, message }; };

    struct stat st = {};
    if (::stat (path.c_str(), &st) != 0)
        return fail (errno == ENOENT ? juce::String ("there is no such file")
                                     : "it cannot be opened (" + errorText (errno) + ")");
    if (! S_ISREG (st.st_mode))
        return fail ("it is not a file but " + kindOf (st.st_mode));
    if (st.st_size > kMaxBytes)
        return fail (tooLarge);
    if (auto known = Remembered::instance().find (path, Identity (st)))
    {
        if (remembered != nullptr)
            *remembered = true;
        return *known;
    }

    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail ("it cannot be opened (" + errorText (errno) + ")");

    // Read no more than the limit, whatever the size said a moment ago, into a buffer each thread
    // keeps (a scan reads thousands of files).
    thread_local std::vector<char> buffer ((size_t) kMaxBytes + 1);
    size_t got = 0;
    const bool regular = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode);
    int readError = 0;
    while (regular && got < buffer.size() && readError == 0)
    {
        const auto n = ::read (fd, buffer.data() + got, buffer.size() - got);
        if (n > 0)
            got += (size_t) n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
            readError = errno;
    }
    ::close (fd);

    if (! regular)
        return fail ("it is not a file but " + kindOf (st.st_mode));
    if (readError != 0)
        return fail ("it cannot be read (" + errorText (readError) + ")");

    auto parsed = parse ({ buffer.data(), got });
    Remembered::instance().keep (path, Identity (st), parsed);
    return parsed;
}

std::vector<Library::Entry> Library::list (std::vector<FolderProblem>* problems) const
{
    std::vector<Entry> entries;
    const auto report = [problems] (const juce::File& folder, const juce::String& error)
    {
        if (problems != nullptr && error.isNotEmpty())
            problems->push_back ({ folder, error });
    };
    const auto names = [] (const std::vector<std::string>& items, bool withoutExtension)
    {
        std::vector<juce::String> result;
        result.reserve (items.size());
        for (const auto& item : items)
        {
            const auto n = item.size() - (withoutExtension ? std::strlen (kExtension) : 0);
            result.push_back (juce::String::fromUTF8 (item.data(), (int) n));
        }
        sortNaturally (result);
        return result;
    };

    juce::String error;
    const auto top = listFolder (pathOf (root), true, error);
    report (root, error);

    const auto add =
        [&] (const juce::File& folder, const juce::String& category, const std::vector<std::string>& files)
    {
        for (auto& name : names (files, true))
        {
            Entry entry;
            entry.file = folder.getChildFile (name + kExtension);
            entry.category = category;
            entry.name = std::move (name);
            entries.push_back (std::move (entry));
        }
    };

    add (root, {}, top.files);
    for (const auto& category : names (top.folders, false))
    {
        const auto folder = root.getChildFile (category);
        juce::String problem;
        const auto inside = listFolder (pathOf (folder), false, problem);
        report (folder, problem);
        add (folder, category, inside.files);
    }
    return entries;
}

std::vector<Library::Entry> Library::scan (std::vector<FolderProblem>* problems) const
{
    return scan (std::numeric_limits<int>::max(), problems);
}

std::vector<Library::Entry> Library::scan (int maxReads, std::vector<FolderProblem>* problems) const
{
    std::vector<FolderProblem> found;
    auto entries = list (&found);
    std::unordered_set<std::string> listed;
    listed.reserve (entries.size());

    for (auto& entry : entries)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const auto path = pathOf (entry.file);
        listed.insert (path);

        std::optional<Parsed> parsed;
        if (maxReads > 0)
        {
            bool remembered = false;
            parsed = readFile (path, &remembered);
            maxReads -= remembered ? 0 : 1;
        }
        else if (struct stat st = {}; ::stat (path.c_str(), &st) == 0)
        {
            parsed = Remembered::instance().find (path, Identity (st));
        }
        if (! parsed.has_value())
            continue;  // unread

        entry.error = parsed->error;
        entry.preset = std::move (parsed->preset);
        if (entry.preset.has_value())
        {
            entry.preset->name = entry.name;
            entry.preset->category = entry.category;
        }
    }

    // What the process remembers of files no longer here goes (after a whole listing only).
    if (found.empty() && listed.size() == entries.size())
        Remembered::instance().keepOnly (pathOf (root) + "/", listed);

    if (problems != nullptr)
        problems->insert (problems->end(), found.begin(), found.end());
    return entries;
}

void Library::forgetReadFiles()
{
    Remembered::instance().forgetAll();
}

bool Library::sameName (const juce::String& a, const juce::String& b)
{
    return a == b || folded (a) == folded (b);
}

Library::Index::Index (const std::vector<Entry>& listing)
    : entries (listing)
{
    for (size_t i = 0; i < entries.size(); ++i)
        byName[folded (entries[i].name)].push_back (i);
}

const Library::Entry* Library::Index::find (const juce::String& what, juce::String* whyNot) const
{
    // "Category/Name": neither may hold a slash.
    const bool withCategory = what.containsChar ('/');
    const auto category = what.upToFirstOccurrenceOf ("/", false, false);
    const auto name = what.fromFirstOccurrenceOf ("/", false, false);
    const auto it = byName.find (folded (withCategory ? name : what));
    if (it == byName.end() || (withCategory && name.containsChar ('/')))
        return nullptr;

    std::vector<const Entry*> found;
    for (const auto i : it->second)
        if (! withCategory || sameName (entries[i].category, category))
            found.push_back (&entries[i]);

    // A bare name means the preset without a category first, as the list shows it.
    if (! withCategory && found.size() > 1)
    {
        std::vector<const Entry*> uncategorised;
        for (const auto* e : found)
            if (e->category.isEmpty())
                uncategorised.push_back (e);
        if (! uncategorised.empty())
            found = uncategorised;
    }

    // Names that differ in letter case only (the file system tells them apart): the exact one.
    if (found.size() > 1)
    {
        std::vector<const Entry*> exact;
        for (const auto* e : found)
            if (e->name == (withCategory ? name : what) && (! withCategory || e->category == category))
                exact.push_back (e);
        if (exact.size() == 1)
            found = exact;
    }

    if (found.size() == 1)
        return found.front();

    if (found.size() > 1 && whyNot != nullptr)
    {
        juce::StringArray places;
        for (const auto* e : found)
            places.add (e->category + "/" + e->name);
        *whyNot = "there are several: " + places.joinIntoString (", ");
    }
    return nullptr;
}

std::optional<Library::Entry> Library::find (const juce::String& what, juce::String* whyNot) const
{
    std::vector<FolderProblem> problems;
    const auto listing = list (&problems);
    if (const auto* entry = Index (listing).find (what, whyNot))
        return read (entry->file);

    if (whyNot != nullptr && whyNot->isEmpty() && ! problems.empty())
        *whyNot = "cannot open the folder " + problems.front().folder.getFullPathName() + " (" +
                  problems.front().error + ")";
    return std::nullopt;
}

juce::Result Library::write (const Preset& preset, const juce::File& target) const
{
    // Only a regular file is replaced: through a symbolic link, the file it points to (the link
    // stays); a named pipe or a device is never opened, let alone replaced.
    auto destination = pathOf (target);
    struct stat st = {};
    const bool exists = ::stat (destination.c_str(), &st) == 0;
    if (exists && ! S_ISREG (st.st_mode))
        return failure (target.getFullPathName() + " is not a file but " + kindOf (st.st_mode) +
                        "; a preset replaces only a file.");
    if (! exists && errno != ENOENT && errno != ENOTDIR)
        return failure ("Cannot write " + target.getFullPathName() + ": " + errorText (errno));
    if (! exists && ::lstat (destination.c_str(), &st) == 0)
        return failure (target.getFullPathName() +
                        " is a symbolic link to nothing; a preset replaces only a file.");
    if (exists)
    {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical (destination, ec);
        if (ec)
            return failure ("Cannot write " + target.getFullPathName() + ": " + juce::String (ec.message()));
        destination = resolved.string();
    }

    const juce::File file (destination);
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return failure ("Cannot make the folder " + folder.getFullPathName() + ": " +
                            made.getErrorMessage());

    // A hidden temporary file in the same folder, so that the rename is atomic and a scan never
    // sees it; created new (never a file of that name already there), with the old file's
    // permissions.
    const auto text = format (preset).replace ("\r\n", "\n").toStdString();
    juce::Random random;
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = pathOf (folder.getChildFile ("." + file.getFileName() + "." +
                                                 juce::String::toHexString (random.nextInt64())));
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure ("Cannot write in " + folder.getFullPathName() + ": " + errorText (errno));
    if (exists)
        ::fchmod (fd, st.st_mode & 07777);

    // Written, synced (the rename must not reach the disk before the data), closed.
    int writeError = 0;
    for (size_t written = 0; written < text.size() && writeError == 0;)
    {
        const auto n = ::write (fd, text.data() + written, text.size() - written);
        if (n > 0)
            written += (size_t) n;
        else if (n == 0 || errno != EINTR)
            writeError = n == 0 ? EIO : errno;
    }
    if (writeError == 0 && ::fsync (fd) != 0)
        writeError = errno;
    if (::close (fd) != 0 && writeError == 0)
        writeError = errno;
    if (writeError != 0)
    {
        ::unlink (temporary.c_str());
        return failure ("Cannot write " + target.getFileName() + ": " + errorText (writeError));
    }

    if (! replaceFile (juce::File (temporary), file))
    {
        ::unlink (temporary.c_str());
        return failure ("Cannot replace " + target.getFullPathName() + "; the old file is unchanged.");
    }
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
