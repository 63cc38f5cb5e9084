// tavro-clap-host: renders a WAV file through a CLAP plug-in, the way a plain CLAP host does.
//
// Our own small host (tools/claphost/ClapHost), independent of JUCE, so that the tests see the built
// .clap as any CLAP host sees it: values are set through params.flush before activation or sent as
// events at their sample, the key goes to the second input port, the state is the plug-in's bytes.
// Like tavro-render, it compensates the plug-in's latency, so that the output lines up with the input.

#include "common/WavFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ClapHost.h"

namespace
{
const char* const kUsage =
    "usage: tavro-clap-host [-b BLOCK] [-p PARAM VALUE]... [-e SAMPLE PARAM VALUE]... [-k KEY.wav]\n"
    "                       [-s STATE] [-S STATE] [-o OUT.wav] IN.wav PLUGIN.clap\n"
    "       tavro-clap-host -l PLUGIN.clap\n"
    "  -b  frames per process() call (default 512)\n"
    "  -p  a parameter (its name, any case, or its id) as a plain value, set before activation\n"
    "  -e  the same as an event at a sample of the input (counted from its first), in that sample's block\n"
    "  -k  KEY (mono or stereo, the input's sample rate) into the key port; otherwise it hears silence\n"
    "  -s  restore this saved state (the plug-in's bytes, as -S writes them) before anything else\n"
    "  -S  save the plug-in's state after the last block\n"
    "  -o  the output as a 32-bit float WAV, as long as the input, the latency compensated\n"
    "  -l  list the plug-in: ports, parameters, latency and tail\n"
    "A mono input plays through the plug-in's mono-in, stereo-out layout.\n";

// Exit codes: 1 bad arguments or files, 2 the plug-in cannot be hosted here.
[[noreturn]] void fail (int code, const std::string& message)
{
    std::fprintf (stderr, "tavro-clap-host: %s\n", message.c_str());
    std::exit (code);
}

// The whole text has to be a finite number: "12x" stops strtod at the x, an empty text leaves end
// at its start, and both are refused, as are "inf" and "nan", which strtod would take. value is
// overwritten on failure too, so it means something only after true.
bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}

using Audio = wavfiles::Audio;

// The shared reader takes any channel count from one up; the render loop here knows only mono and
// stereo, so more is refused. A failure ends the process, so callers get audio with at least one
// frame.
Audio readWav (const std::string& path)
{
    std::string error;
    auto audio = wavfiles::read (path, error);
    if (! audio.has_value())
        fail (1, error);
    if (audio->channels > 2)
        fail (1, "'" + path + "' holds no usable mono or stereo audio");
    return std::move (*audio);
}

void writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, double rate)
{
    if (std::string error; ! wavfiles::write (path, channels, rate, error))
        fail (1, error);
}

// Reads the bytes untranslated, since a state is opaque to this host. An empty file gives an empty
// vector and is no error here; loadState gets to judge it.
std::vector<uint8_t> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        fail (1, "cannot read '" + path + "'");
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// One -p or -e in command-line order. The name stays text until main has loaded the plug-in and
// can look it up.
struct Setting
{
    std::string name;
    double value;
    long sample = -1;  // -1: before activation
};

struct Options
{
    int block = 512;
    bool list = false;
    std::vector<Setting> settings;
    std::string input, plugin, output, key, stateIn, stateOut;
};

Options parseArguments (int argc, char** argv)
{
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Called before argv is advanced, so that no value is read past the end: with argc 4 and i
        // at 2, one value (index 3) is there, but a request for two fails because 2 + 2 reaches
        // argc.
        const auto need = [&] (int n)
        {
            if (i + n >= argc)
                fail (1, a + " needs " + std::to_string (n) + " value(s)\n" + kUsage);
        };
        double v = 0.0;
        if (a == "-h" || a == "--help")
        {
            std::fputs (kUsage, stdout);
            std::exit (0);
        }
        else if (a == "-b")
        {
            need (1);
            if (! parseNumber (argv[++i], v) || v < 1 || v > 65536 || v != std::floor (v))
                fail (1, "-b takes a whole number from 1 to 65536, not '" + std::string (argv[i]) + "'");
            o.block = (int) v;
        }
        else if (a == "-p" || a == "-e")
        {
            need (a == "-p" ? 2 : 3);
            // For -p this stays -1 and becomes the mark in Setting::sample. -e refuses negative
            // numbers, so a user cannot produce the mark by hand.
            double sample = -1.0;
            if (a == "-e" &&
                (! parseNumber (argv[++i], sample) || sample < 0 || sample != std::floor (sample)))
                fail (1, "-e takes a sample number, not '" + std::string (argv[i]) + "'");
            // Name and value are taken as they come, without the test for a leading dash, so -p
            // gain -6 reads -6 as the value and not as an unknown option.
            const std::string name = argv[++i];
            if (! parseNumber (argv[++i], v))
                fail (1, a + " " + name + ": '" + argv[i] + "' is not a number");
            o.settings.push_back ({ name, v, (long) sample });
        }
        else if (a == "-o" || a == "-s" || a == "-S" || a == "-k")
        {
            need (1);
            (a == "-o" ? o.output : a == "-s" ? o.stateIn : a == "-S" ? o.stateOut : o.key) = argv[++i];
        }
        else if (a == "-l")
            o.list = true;
        else if (a.size() > 1 && a[0] == '-')
            fail (1, "unknown option " + a + "\n" + kUsage);
        else
            positional.push_back (a);
    }
    // Listing takes the plug-in alone and rendering takes input and plug-in, in that order;
    // options may stand before, between or after them.
    if (o.list && positional.size() == 1)
        o.plugin = positional[0];
    else if (! o.list && positional.size() == 2)
    {
        o.input = positional[0];
        o.plugin = positional[1];
    }
    else
        fail (1, std::string ("wrong number of arguments\n") + kUsage);
    if (! o.output.empty() && (o.output == o.input || o.output == o.key))
        fail (1, "the output would overwrite the input '" + o.output + "'");
    return o;
}

// Joins the names with commas: a stepped parameter that is also automatable gives
// "stepped,automatable", and one with none of the three flags gives "-".
std::string flagsText (uint32_t flags)
{
    std::string t;
    auto add = [&t] (const char* s) { t += (t.empty() ? "" : ",") + std::string (s); };
    if ((flags & CLAP_PARAM_IS_STEPPED) != 0)
        add ("stepped");
    if ((flags & claphost::kParamIsEnum) != 0)
        add ("enum");
    if ((flags & CLAP_PARAM_IS_AUTOMATABLE) != 0)
        add ("automatable");
    return t.empty() ? "-" : t;
}

// Expects main to have tried an activation at 48 kHz first, because the tail is printed as samples
// at that rate.
void list (claphost::Host& host)
{
    const auto& d = *host.plugin().desc;
    std::printf ("%s\n  name: %s\n  vendor: %s\n  version: %s\n", d.id, d.name, d.vendor, d.version);
    for (const bool isInput : { true, false })
        for (const auto& port : host.audioPorts (isInput))
            std::printf ("  audio %s %u \"%s\": %u channels%s\n", isInput ? "in" : "out", port.id, port.name,
                         port.channel_count, (port.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0 ? ", main" : "");
    for (const auto& p : host.parameters())
    {
        std::printf ("  parameter %u \"%s\": %g .. %g, default %g (%s) [%s]", p.id, p.name, p.min_value,
                     p.max_value, p.default_value, host.text (p.id, p.default_value).c_str(),
                     flagsText (p.flags).c_str());
        // Walks the values of an enum in steps of 1 from minimum to maximum and asks the plug-in
        // for each text, so a range of 0 .. 2 prints as " {A | B | C }".
        if ((p.flags & claphost::kParamIsEnum) != 0)
            for (double v = p.min_value; v <= p.max_value; v += 1.0)
                std::printf (" %s%s", v == p.min_value ? "{" : "| ", host.text (p.id, v).c_str());
        std::printf ("%s\n", (p.flags & claphost::kParamIsEnum) != 0 ? " }" : "");
    }
    std::printf ("  latency: %u samples\n  tail: %u samples at 48 kHz\n", host.latency(), host.tail());
}
}  // namespace

int main (int argc, char** argv)
{
    const Options opt = parseArguments (argc, argv);

    // Declared before the host, so that it is destroyed after it and the plug-in's code stays
    // loaded while the host still holds the plug-in.
    std::unique_ptr<claphost::Module> module;
    try
    {
        module = std::make_unique<claphost::Module> (opt.plugin);
    }
    catch (const std::exception& e)
    {
        fail (2, e.what());
    }
    // Only the first plug-in of the module is used. A count of zero and a null descriptor both end
    // in the same refusal below.
    const auto* descriptor = module->factory().get_plugin_count (&module->factory()) > 0
                                 ? module->factory().get_plugin_descriptor (&module->factory(), 0)
                                 : nullptr;
    if (descriptor == nullptr)
        fail (2, "'" + opt.plugin + "' offers no plug-in");

    std::unique_ptr<claphost::Host> host;
    try
    {
        host = std::make_unique<claphost::Host> (*module, descriptor->id);
    }
    catch (const std::exception& e)
    {
        fail (2, e.what());
    }

    if (opt.list)
    {
        // A brief activation before latency and tail are read. If it fails, the ports and
        // parameters are still listed.
        if (host->activate (48000.0, 1, 512))
            host->deactivate();
        list (*host);
        return 0;
    }

    const Audio in = readWav (opt.input);
    // Without -k this keeps zero channels, which the render loop takes as "no key" and turns into
    // silence.
    Audio key;
    if (! opt.key.empty())
    {
        key = readWav (opt.key);
        // Nothing here resamples, so a key at another rate would drift against the input. Its
        // length may differ: the loop pads a short key with silence and leaves the rest of a long
        // one unread.
        if (key.rate != in.rate)
            fail (1, "'" + opt.key + "' is at " + std::to_string ((int) key.rate) + " Hz and '" + opt.input +
                         "' at " + std::to_string ((int) in.rate) +
                         " Hz: the key needs the input's sample rate");
    }

    // Settings, checked before anything runs.
    std::vector<std::pair<clap_id, double>> before;
    std::vector<std::pair<long, claphost::ParameterChange>> timed;
    for (const auto& s : opt.settings)
    {
        const auto p = host->findParameter (s.name);
        if (! p)
            fail (1, "the plug-in has no parameter '" + s.name + "' (see -l)");
        if (s.value < p->min_value || s.value > p->max_value)
            fail (1, "parameter '" + s.name + "' takes " + std::to_string (p->min_value) + " .. " +
                         std::to_string (p->max_value) + ", not " + std::to_string (s.value));
        // Splits the settings by their mark. The 0 in a timed change is a placeholder: its offset
        // depends on the block it falls into and is filled in by the render loop.
        if (s.sample < 0)
            before.emplace_back (p->id, s.value);
        else
            timed.push_back ({ s.sample, { 0, p->id, s.value } });
    }
    // The loop walks this list once with a forward index, so it has to ascend by sample. The sort
    // is stable to keep command-line order within one sample: of two -e at 480 with 0.2 and then
    // 0.8, 0.8 is sent last.
    std::stable_sort (timed.begin(), timed.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    // The order matters up to the activation: the state goes in first, so that -p values are
    // applied on top of it, and the mono layout is chosen before the ports are read and the
    // plug-in is activated.
    if (! opt.stateIn.empty() && ! host->loadState (readFile (opt.stateIn)))
        fail (2, "the plug-in refused the state '" + opt.stateIn + "'");
    if (in.channels == 1 && ! host->selectPortsConfig (1, 2))
        fail (2, "the plug-in has no mono-in, stereo-out layout for '" + opt.input + "'");
    host->setBeforeActivation (before);

    // Read after the layout is chosen, so that the channel count is the one the plug-in will
    // render with. Only the first output port is used further down.
    const auto outputs = host->audioPorts (false);
    if (outputs.empty())
        fail (2, "the plug-in has no audio output");
    // The smallest block is given as 1 because the last block of a render can be shorter than the
    // others.
    if (! host->activate (in.rate, 1, (uint32_t) opt.block))
        fail (2, "the plug-in failed to activate at " + std::to_string ((int) in.rate) + " Hz");

    // Like a host that compensates the latency: that many samples of silence past the end, as many
    // left out at the start.
    const long latency = host->latency();
    // With 48000 input frames and a latency of 256, 48256 frames are processed: output frame 256
    // becomes sample 0 of the result and frame 48255 becomes sample 47999.
    const long total = in.frames + latency;
    const int outChannels = (int) outputs[0].channel_count;
    std::vector<std::vector<float>> out ((size_t) outChannels, std::vector<float> ((size_t) in.frames));
    // Allocated once at full block size; a shorter last block uses only the first n samples. The
    // key always has two channels, whatever the key file holds.
    std::vector<std::vector<float>> inBlock ((size_t) in.channels, std::vector<float> ((size_t) opt.block)),
        keyBlock (2, std::vector<float> ((size_t) opt.block)),
        outBlock ((size_t) outChannels, std::vector<float> ((size_t) opt.block));

    size_t nextTimed = 0;
    for (long position = 0; position < total;)
    {
        // For 48256 frames in blocks of 512, 94 full blocks cover 48128 and the last one has 128.
        const int n = (int) std::min<long> (opt.block, total - position);
        claphost::Host::Block block;
        block.frames = (uint32_t) n;
        for (int ch = 0; ch < in.channels; ++ch)
        {
            auto& to = inBlock[(size_t) ch];
            // The part of this block the input still covers. At position 47616 of 48000 frames a
            // block of 512 gets 384 samples and 128 zeros. Past the end the difference is negative
            // and clamps to 0, and the copy is skipped so that no iterator beyond the data is
            // formed.
            const long have = std::clamp<long> (in.frames - position, 0, n);
            if (have > 0)
                std::copy_n (in.data[(size_t) ch].begin() + position, have, to.begin());
            std::fill (to.begin() + have, to.begin() + n, 0.0f);
            block.input.push_back (to.data());
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& to = keyBlock[(size_t) ch];
            // A key that ends early goes on as silence, and no key at all is silence throughout. A
            // mono key feeds both channels, since the channel index is capped at the key's last
            // one.
            const long have = key.channels > 0 ? std::clamp<long> (key.frames - position, 0, n) : 0;
            if (have > 0)
                std::copy_n (key.data[(size_t) std::min (ch, key.channels - 1)].begin() + position, have,
                             to.begin());
            std::fill (to.begin() + have, to.begin() + n, 0.0f);
            block.key.push_back (to.data());
        }
        for (auto& ch : outBlock)
            block.output.push_back (ch.data());
        // Takes the events that fall before this block's end. With blocks of 512, an event at
        // sample 700 waits for the block at 512 and gets the offset 188. The index never goes
        // back, so each event is sent at most once; one at or beyond the total is not sent.
        for (; nextTimed < timed.size() && timed[nextTimed].first < position + n; ++nextTimed)
        {
            auto change = timed[nextTimed].second;
            change.time = (uint32_t) std::max<long> (0, timed[nextTimed].first - position);
            block.changes.push_back (change);
        }

        if (host->process (block) == CLAP_PROCESS_ERROR)
            fail (2, "the plug-in failed to process the block at sample " + std::to_string (position));

        // Leaves out the first latency frames. The index stays within the result, because the last
        // processed frame, total - 1, maps to in.frames - 1.
        for (int i = 0; i < n; ++i)
            if (const long at = position + i - latency; at >= 0)
                for (int ch = 0; ch < outChannels; ++ch)
                    out[(size_t) ch][(size_t) at] = outBlock[(size_t) ch][(size_t) i];
        position += n;
    }
    host->deactivate();

    if (! opt.stateOut.empty())
    {
        const auto state = host->saveState();
        // An empty state counts as a failure, so no empty file is written that a later -s would
        // have to restore.
        if (state.empty())
            fail (2, "the plug-in's state cannot be saved");
        std::ofstream file (opt.stateOut, std::ios::binary);
        file.write (reinterpret_cast<const char*> (state.data()), (std::streamsize) state.size());
        // One check covers both opening and writing, since a stream that failed to open stays
        // failed through write.
        if (! file.good())
            fail (1, "cannot write '" + opt.stateOut + "'");
    }

    // Looked at once the calls for processing and saving are done, and before the WAV is written,
    // so a run with a violation leaves no audio output.
    if (host->threadViolations > 0)
        fail (2, "the plug-in called the host from a wrong thread: " + host->lastViolation());

    if (! opt.output.empty())
        writeWav (opt.output, out, in.rate);
    std::printf ("rendered %ld samples through %s, latency %ld compensated\n", (long) in.frames, descriptor->name,
                 latency);
    return 0;
}
