#include "RenderOptions.h"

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
    const auto s = text.trim().toStdString();
    std::string_view digits (s);
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix (1);  // from_chars takes '-' only

    double v = 0.0;
    const auto [end, error] =
        std::from_chars (digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

bool isWhole (double v) { return juce::exactlyEqual (v, std::floor (v)); }

std::optional<int> findPreset (const presets::Bank& bank, const juce::String& text)
{
    if (const auto n = number (text); n && isWhole (*n))
        return *n >= 0 && *n < bank.size() ? std::optional<int> ((int) *n) : std::nullopt;

    for (int i = 0; i < bank.size(); ++i)
    {
        const auto& preset = bank.presetList[(size_t) i];
        if (text.equalsIgnoreCase (preset.name) || text.equalsIgnoreCase (preset.category + ": " + preset.name))
            return i;
    }
    return std::nullopt;
}
} // namespace

const char* RenderOptions::usage()
{
    return "usage: tavro-render IN.wav OUT.wav [--preset P] [--set ID=VALUE]... [--bpm X [--playing [--ppq "
           "P]]]\n"
           "                    [--block N] [--stats]\n"
           "       tavro-render --list-presets | --version\n"
           "Renders IN (WAV or AIFF, mono or stereo) through TAVRO Phaser into OUT (32-bit float WAV).\n"
           "  --preset P      a factory preset by number or name (\"Endless Rise\" or \"Synth: Endless "
           "Rise\")\n"
           "  --set ID=VALUE  a parameter in the units a host shows (mix=60, stages=3, sync=1); after "
           "--preset\n"
           "  --bpm X         host tempo; --playing starts the transport (at quarter note --ppq P, default "
           "0)\n"
           "  --block N       samples per block (default 512)\n"
           "  --stats         print the realtime factor of the processing and the latency in samples\n";
}

std::optional<RenderOptions> RenderOptions::parse (const juce::StringArray& args, PhaserProcessor& processor,
                                                   juce::String& error)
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
        else if (arg == "--set")
        {
            const auto setting = valueOf();
            if (! setting || ! setting->contains ("="))
                return fail ("--set needs ID=VALUE, for example --set mix=60");

            const auto id = setting->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = setting->fromFirstOccurrenceOf ("=", false, false);
            auto* parameter = processor.apvts.getParameter (id);
            if (parameter == nullptr)
                return fail ("unknown parameter '" + id + "' (IDs: " + juce::StringArray (params::kIds, params::count).joinIntoString (", ") + ")");

            const auto value = number (text);
            const auto& range = parameter->getNormalisableRange();
            const bool discrete = dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr;

            if (! value)
                return fail ("the value of " + id + " is not a number: '" + text + "'");
            if (*value < range.start || *value > range.end || (discrete && ! isWhole (*value)))
                return fail (id + " takes " + (discrete ? "a whole number" : juce::String ("a value")) + " from "
                             + juce::String (range.start) + " to " + juce::String (range.end) + ", not " + text);

            o.settings.emplace_back (id, (float) *value);
        }
        else if (arg == "--preset")
        {
            const auto name = valueOf();
            if (! name)
                return fail ("--preset needs a number or a name");
            const auto index = findPreset (processor.bank, *name);
            if (! index)
                return fail ("unknown preset '" + *name + "' (tavro-render --list-presets shows them)");
            o.preset = *index;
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
                o.ppq = *value;
            }
            else
            {
                if (! isWhole (*value) || *value < 1 || *value > 65536)
                    return fail ("--block takes a whole number of samples from 1 to 65536");
                o.blockSize = (int) *value;
            }
        }
        else if (arg.startsWith ("--"))
        {
            return fail ("unknown option " + arg);
        }
        else
        {
            files.add (arg);
        }
    }

    if (o.listPresets)
        return o;

    if (o.playing && o.bpm <= 0.0)
        return fail ("--playing needs --bpm");
    if (args.contains ("--ppq") && ! o.playing)
        return fail ("--ppq needs --playing");
    if (files.size() != 2)
        return fail (files.size() < 2 ? "need an input and an output file" : "too many files: " + files.joinIntoString (" "));

    o.input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return o;
}
