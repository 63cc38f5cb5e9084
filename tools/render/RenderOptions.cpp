/*
 * Turns the command line into a RenderOptions value or an error message. One left-to-right pass
 * stores each option as it comes, resolving presets on the spot, and the checks that involve more
 * than one option run after it, so options may mostly stand in any order. Preset lookup tries its
 * meanings in a fixed order, and the function that produces a text for --preset relies on that
 * same order; change the two together. The help text is half fixed wording, half built from the
 * parameter table.
 */
#include "RenderOptions.h"

#include "parameters/ValueText.h"
#include "processor/PhaserProcessor.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace
{
// A whole-string decimal number, or nothing: a sign, digits with a point and an exponent if need be,
// spaces around it. strtod would also take hexadecimal ("0x10" as 16), "inf" and "nan".
std::optional<double> number (const juce::String& text)
{
    // The string has to outlive the view below, which only points into it.
    const auto s = text.trim().toStdString();
    std::string_view digits (s);
    // A plus is dropped only when no minus follows: "+5" is read as 5, while "+-5" keeps its plus
    // and fails instead of turning into -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix (1);  // from_chars takes '-' only

    double v = 0.0;
    const auto [end, error] =
        std::from_chars (digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
    // Comparing `end` makes it a whole-string match: "0x10" stops after the 0 and "12abc" after
    // the 12, so both are refused. from_chars accepts "inf" and "nan" as well, which is why the
    // finite test is needed.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

// Goes by the value, not the spelling, so "3", "3.0" and "3e0" all count as whole.
bool isWhole (double v) { return juce::exactlyEqual (v, std::floor (v)); }

// Matches either the bare name or "Category: Name". The first match wins, so if two presets share
// a name, the later one is reached by its category form or its number.
std::optional<int> findFactoryPreset (const presets::Bank& bank, const juce::String& text)
{
    using presets::Library;
    for (int i = 0; i < bank.size(); ++i)
    {
        const auto& preset = bank.presetList[(size_t) i];
        if (Library::sameName (text, preset.name) ||
            Library::sameName (text, preset.category + ": " + preset.name))
            return i;
    }
    return std::nullopt;
}

// Looks only at the ending of the text, in either case; whether such a file exists is not asked
// here.
bool isPresetFile (const juce::String& text)
{
    return text.endsWithIgnoreCase (presets::Library::kExtension);
}

// What --preset takes before a user preset's bare name: a factory preset's number or name, a path.
bool comesFirst (const presets::Bank& bank, const juce::String& text)
{
    // A whole number outside the bank counts too, because findPreset answers it with an error and
    // never goes on to the user presets. Keep these tests in step with the branches there.
    const auto n = number (text);
    return (n && isWhole (*n)) || isPresetFile (text) || findFactoryPreset (bank, text).has_value();
}

// --preset: a factory program by number, a preset file by its path, a factory program by name, or
// a user preset by Category/Name or by name, in that order. Returns an error message, or nothing
// when `o` holds the preset.
juce::String findPreset (RenderOptions& o, const presets::Bank& bank, const presets::Library& library,
                         const juce::String& text)
{
    // Only whole numbers are taken as an index; a text such as "1.5" goes on to be tried as a
    // name.
    if (const auto n = number (text); n && isWhole (*n))
    {
        // Checked while still a double, since converting an out-of-range double to int is
        // undefined. With 10 presets, 9 is the last one accepted.
        if (*n < 0 || *n >= bank.size())
            return "there is no factory preset " + text + " (0 to " + juce::String (bank.size() - 1) + ")";
        o.preset = (int) *n;
        return {};
    }

    // Shared by the file and the library branch. The preset and its file are set together, as
    // parse later compares that file with the target of --save-preset.
    auto useEntry = [&o] (const presets::Library::Entry& entry) -> juce::String
    {
        if (! entry.readable())
            return "cannot use the preset " + entry.file.getFullPathName() + ": " + entry.error;
        o.userPreset = entry.preset;
        o.presetFile = entry.file;
        return {};
    };

    // A text with the preset ending is settled here, found or not, so a missing file is reported
    // as such and not as an unknown name.
    if (isPresetFile (text))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        if (! file.existsAsFile())
            return "no such preset file: " + file.getFullPathName();
        return useEntry (library.read (file));
    }

    if (const auto index = findFactoryPreset (bank, text))
    {
        o.preset = *index;
        return {};
    }

    juce::String whyNot;
    if (const auto entry = library.find (text, &whyNot))
        return useEntry (*entry);

    return "unknown preset '" + text + "' (" + (whyNot.isNotEmpty() ? whyNot + "; " : juce::String()) +
           "tavro-render --list-presets shows them as --preset takes them)";
}
} // namespace

// The inverse of findPreset: picks a text that leads back to this entry, trying Category/Name,
// then the bare name, then the full path.
juce::String RenderOptions::presetArgument (const presets::Library::Entry& entry,
                                            const presets::Library::Index& index, const presets::Bank& bank)
{
    const auto placed = entry.category + "/" + entry.name;
    // Compares addresses, not contents, so `entry` has to be the index's own object; a copy would
    // never match and would always end up as a path.
    const auto finds = [&] (const juce::String& text)
    { return ! isPresetFile (text) && index.find (text) == &entry; };
    if (entry.category.isNotEmpty() && finds (placed))
        return placed;
    // A user preset named "3", or named like a factory preset, would select the factory one, so
    // its bare name is passed over.
    if (! comesFirst (bank, entry.name) && finds (entry.name))
        return entry.name;
    // Without a category this still tries "/Name" before it settles for the path.
    return finds (placed) ? placed : entry.file.getFullPathName();
}

juce::String RenderOptions::usage()
{
    return usageLines() + parameterList();
}

// Option names and defaults are plain text here, so a change in parse has to be carried over by
// hand.
const char* RenderOptions::usageLines()
{
    return "usage: tavro-render IN.wav OUT.wav [--preset P] [--set ID=VALUE]... [--at S ID=VALUE]...\n"
           "                    [--bpm X [--playing [--ppq P]]]\n"
           "                    [--key KEY.wav] [--block N] [--stats]\n"
           "       tavro-render --save-preset FILE [--name N] [--category C] [--preset P] [--set "
           "ID=VALUE]...\n"
           "       tavro-render --list-presets | --version\n"
           "Renders IN (WAV or AIFF, mono or stereo) through TAVRO Phaser into OUT (32-bit float WAV).\n"
           "  --preset P      a factory preset by number or name (\"Endless Rise\" or \"Synth: Endless "
           "Rise\"),\n"
           "                  a user preset by name or as Category/Name, or a .tavropreset file\n"
           "  --set ID=VALUE  a parameter in the units a host shows (mix=60, stages=3, sync=1); after "
           "--preset\n"
           "  --at S ID=VALUE the same from sample S of the input on (counted from its first), as a host's\n"
           "                  automation point: the block is split there\n"
           "  --bpm X         host tempo; --playing starts the transport (at quarter note --ppq P, default "
           "0)\n"
           "  --key KEY.wav   KEY (mono or stereo, the input's sample rate) into the key input; with --set "
           "key=1\n"
           "                  the envelope shape and the ducking follow it\n"
           "  --block N       samples per block (default 512)\n"
           "  --stats         print the realtime factor of the processing and the latency in samples\n"
           "  --save-preset FILE  write the settings of --preset and --set as a preset file (named --name,\n"
           "                  or after the file; in category --category) and render nothing\n";
}

// The parameters --set takes, as the table has them: id, range or items, default; those a preset
// leaves alone marked.
juce::String RenderOptions::parameterList()
{
    juce::String text ("Parameters (--set ID=VALUE; * stays with the instance, not part of a preset):\n");
    for (int i = 0; i < params::count; ++i)
    {
        const auto index = (params::Index) i;
        const auto& row = params::row (index);
        juce::String values;
        if (row.kind == params::Kind::choice)
        {
            juce::StringArray items;
            // The number printed before an item is its position from 0, and it is this number that
            // --set takes, not the item's name.
            for (size_t k = 0; k < row.choices.size(); ++k)
                items.add (juce::String ((int) k) + " " + row.choices[k].name);
            values = items.joinIntoString (", ");
        }
        else if (row.kind == params::Kind::toggle)
        {
            values = "0 off, 1 on";
        }
        else
        {
            values = juce::String (row.min) + " to " + juce::String (row.max) + " " + juce::String (row.unit);
        }
        // The padding lines up the value column for ids shorter than 11 characters; trimEnd
        // removes the space left behind by an empty unit.
        text << "  " << (params::isSound (index) ? " " : "*") << juce::String (row.id).paddedRight (' ', 11)
             << values.trimEnd() << " (default " << params::toText (index, row.defaultValue) << ")\n";
    }
    return text;
}

// `error` is written only when the result is empty. `args` must not include the program's own
// name, since a word without leading dashes counts as an audio file. Of the processor only the
// factory bank is used.
std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& args, PhaserProcessor& processor,
                                                   const presets::Library& library, juce::String& error)
{
    RenderOptions o;
    juce::StringArray files;

    auto fail = [&] (const juce::String& message) {
        error = message;
        return std::optional<RenderOptions>();
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        // Moves `i` on, so the loop does not see the value as an argument of its own. The next
        // word is taken whatever it looks like: "--name --stats" sets the name to "--stats". `arg`
        // still refers to the option itself.
        auto valueOf = [&] () -> std::optional<juce::String> {
            if (! hasValue)
                return std::nullopt;
            return args[++i];
        };

        if (arg == "--list-presets")
        {
            o.listPresets = true;
        }
        else if (arg == "--stats")
        {
            o.stats = true;
        }
        else if (arg == "--playing")
        {
            o.playing = true;
        }
        else if (arg == "--set" || arg == "--at")
        {
            // Stays empty for --set, and that decides further down which list the setting joins.
            std::optional<double> sample;
            if (arg == "--at")
            {
                sample = hasValue ? number (args[++i]) : std::nullopt;
                // The upper limit keeps the value well inside int64 and below 2^53, up to which a
                // double holds every whole number exactly.
                if (! sample || *sample < 0 || ! isWhole (*sample) || *sample > 1.0e15)
                    return fail ("--at needs a sample number, then ID=VALUE, for example --at 48000 mix=60");
            }

            // Tests the position afresh instead of using hasValue, because --at has already moved
            // `i` past its sample number.
            const auto setting = i + 1 < args.size() ? std::optional<juce::String> (args[++i]) : std::nullopt;
            if (! setting || ! setting->contains ("="))
                return fail (arg + " needs ID=VALUE, for example " + arg + (sample ? " 48000" : "") +
                             " mix=60");

            // Splits at the first equals sign. A quoted "mix = 60" works too: the id is trimmed
            // here and the value in number().
            const auto id = setting->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = setting->fromFirstOccurrenceOf ("=", false, false);
            const auto index = params::find (id.toRawUTF8());
            if (! index)
                return fail ("unknown parameter '" + id + "' (IDs: " +
                             juce::StringArray (params::kIds.data(), params::count).joinIntoString (", ") + ")");

            const auto value = number (text);
            const auto& row = params::row (*index);
            // Choices and toggles are both discrete, so 0.5 is refused for a toggle even though it
            // lies between 0 and 1.
            const bool discrete = row.kind != params::Kind::number;

            if (! value)
                return fail ("the value of " + id + " is not a number: '" + text + "'");
            if (*value < row.min || *value > row.max || (discrete && ! isWhole (*value)))
                return fail (id + " takes " + (discrete ? "a whole number" : juce::String ("a value")) + " from "
                             + juce::String (row.min) + " to " + juce::String (row.max) + ", not " + text);

            if (sample)
                o.changes.push_back ({ (juce::int64) *sample, id, (float) *value });
            else
                o.settings.emplace_back (id, (float) *value);
        }
        else if (arg == "--preset")
        {
            const auto name = valueOf();
            if (! name)
                return fail ("--preset needs a number, a name or a preset file");
            // Clears what an earlier --preset left, so the last one wins. findPreset sets only one
            // of the two: without this, a factory number followed by a user preset would leave
            // both in place.
            o.preset = -1;
            o.userPreset.reset();
            if (const auto problem = findPreset (o, processor.bank, library, *name); problem.isNotEmpty())
                return fail (problem);
        }
        else if (arg == "--save-preset")
        {
            const auto file = valueOf();
            if (! file || file->isEmpty())
                return fail ("--save-preset needs a file");
            o.savePreset = juce::File::getCurrentWorkingDirectory().getChildFile (*file);
        }
        else if (arg == "--name" || arg == "--category")
        {
            const auto text = valueOf();
            if (! text)
                return fail (arg + " needs a text");
            (arg == "--name" ? o.saveName : o.saveCategory) = *text;
        }
        else if (arg == "--key")
        {
            const auto name = valueOf();
            if (! name || name->isEmpty())
                return fail ("--key needs an audio file");
            o.key = juce::File::getCurrentWorkingDirectory().getChildFile (*name);
        }
        else if (arg == "--bpm" || arg == "--ppq" || arg == "--block")
        {
            const auto text = valueOf();
            const auto value = text ? number (*text) : std::nullopt;
            if (! value)
                return fail (arg + " needs a number");

            if (arg == "--bpm")
            {
                if (*value <= 0.0 || *value > 999.0)
                    return fail ("--bpm takes a tempo above 0 and up to 999");
                o.bpm = *value;
            }
            else if (arg == "--ppq")
            {
                // Any finite number passes, negative ones included.
                o.ppq = *value;
            }
            else
            {
                // The range is tested before the cast, so the conversion to int cannot overflow.
                if (! isWhole (*value) || *value < 1 || *value > 65536)
                    return fail ("--block takes a whole number of samples from 1 to 65536");
                o.blockSize = (int) *value;
            }
        }
        else if (arg.startsWith ("--"))
        {
            // Only a double dash marks an option; a word with a single dash is collected as a file
            // name.
            return fail ("unknown option " + arg);
        }
        else
        {
            files.add (arg);
        }
    }

    // Skips the checks below, so no audio files are needed. A bad argument has already failed in
    // the loop, even next to --list-presets.
    if (o.listPresets)
        return o;

    // Stable, so changes at the same sample keep their command-line order: after "--at 100 mix=10
    // --at 100 mix=60" the 60 still comes last.
    std::stable_sort (o.changes.begin(), o.changes.end(),
                      [] (const Change& a, const Change& b) { return a.sample < b.sample; });

    if (o.savePreset.has_value())
    {
        if (! files.isEmpty())
            return fail ("--save-preset renders nothing, so it takes no audio files: " +
                         files.joinIntoString (" "));
        if (! o.changes.empty())
            return fail ("--at changes a parameter during a render; a preset holds no such change");
        // Filled in before the name check, so a name taken from the file has to pass it as well.
        if (o.saveName.isEmpty())
            o.saveName = o.savePreset->getFileNameWithoutExtension();
        if (const auto why = presets::Library::whyNotAName (o.saveName); why.isNotEmpty())
            return fail ("--name '" + o.saveName + "': " + why);
        if (const auto why = presets::Library::whyNotAName (o.saveCategory, true); why.isNotEmpty())
            return fail ("--category '" + o.saveCategory + "': " + why);
        // The lookup is dereferenced untested because the loop stored only ids that params::find
        // knew.
        for (const auto& [id, value] : o.settings)
            if (! params::isSound (*params::find (id.toRawUTF8())))
            {
                juce::StringArray kept;
                for (int i = 0; i < params::count; ++i)
                    if (! params::isSound ((params::Index) i))
                        kept.add (params::id ((params::Index) i));
                // Split off to word the list as "a, b and c". There is at least one entry, since
                // the refused id is itself among them.
                const auto last = kept[kept.size() - 1];
                kept.remove (kept.size() - 1);
                return fail (id + " is not part of a preset (" + kept.joinIntoString (", ") + " and " + last
                             + " stay with the instance)");
            }
        if (! o.savePreset->getParentDirectory().isDirectory())
            return fail ("no such folder for the preset: " +
                         o.savePreset->getParentDirectory().getFullPathName());
        if (o.savePreset->isDirectory())
            return fail ("--save-preset names a folder, not a file: " + o.savePreset->getFullPathName());
        // userPreset is tested first because presetFile may be left over from an earlier --preset
        // that a factory preset has since replaced.
        if (o.userPreset.has_value() && *o.savePreset == o.presetFile)
            return fail ("the preset file would overwrite the --preset it starts from: " +
                         o.presetFile.getFullPathName());
        return o;
    }
    if (o.saveName.isNotEmpty() || o.saveCategory.isNotEmpty())
        return fail ("--name and --category go with --save-preset");

    // --bpm refuses 0 and below, so such a tempo here means that none was given. Being after the
    // loop, the test lets --playing precede --bpm.
    if (o.playing && o.bpm <= 0.0)
        return fail ("--playing needs --bpm");
    // Searches the arguments, as the stored position alone cannot tell a given 0 from the default.
    if (args.contains ("--ppq") && ! o.playing)
        return fail ("--ppq needs --playing");
    if (files.size() != 2)
        return fail (files.size() < 2 ? "need an input and an output file" : "too many files: " + files.joinIntoString (" "));

    // The first file is the input and the second the output. Relative paths start from the working
    // directory; whether the files exist is not checked here.
    o.input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return o;
}
