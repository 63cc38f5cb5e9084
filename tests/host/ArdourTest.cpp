#include <gtest/gtest.h>

#include "host/Programs.h"
#include "host/ArdourBreakdown.h"
#include "host/HostState.h"
#include "host/WavFiles.h"
#include "parameters/ParameterTable.h"
#include "processor/PhaserProcessor.h"
#include "support/Launch.h"

#include <future>
#include <map>
#include <optional>

// TAVRO Phaser in Ardour (7 or 8), run headless through its Lua session tool: our Lua scripts
// (tests/host/ardour) build a session, set the plug-in up through Ardour's own controls and bounce
// the track through it; the renders are compared with tavro-render at the same settings.
// Ardour's configuration, caches and home live in a temporary folder, and it sees only this build's
// bundles.
//
// The key case is a session of its own: a second track feeds the plug-in's side chain through a
// send, and since a bounce runs one track alone, its render is an export of the master bus.
namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 96000;   // two seconds of test signal
constexpr int kSilence = 24000;  // the settling bounce before each render
// At 93.75 BPM a quarter note is 30720 samples, so every 16-sample step is a whole 1/1920 of a
// quarter: the positions Ardour rounds for a VST3 stay exact.
constexpr double kBpm = 93.75;
constexpr int kSamplesPerQuarter = 30720;
constexpr int kSyncStart = kSamplesPerQuarter + 5 * 1024;
// Ardour runs an LV2 for 1024 samples of silence (to learn its latency) when it creates it, and
// once more when it loads a session, and never resets it; the VST3 it resets before every bounce.
// The reopened session settles for that much less, so that both renders follow the same history.
constexpr int kLv2LatencyRun = 1024;
constexpr int kPreset = 13;

enum class Format
{
    lv2,
    vst3
};

const char* formatName (Format f)
{
    return f == Format::lv2 ? "LV2" : "VST3";
}

// Settings made through Ardour: parameter ID and plain value.
const std::vector<std::pair<const char*, float>> kSettings {
    { "mode", 1.0f },    { "stages", 3.0f },  { "mix", 100.0f },    { "feedback", 60.0f }, { "depth", 85.0f },
    { "center", 30.0f }, { "spread", 40.0f }, { "stereo", 120.0f }, { "shape", 1.0f },     { "tone", 10.0f },
};
// Then locked to the song: Classic, sync on, a quarter note per sweep.
const std::vector<std::pair<const char*, float>> kSyncSettings { { "mode", 0.0f },
                                                                 { "sync", 1.0f },
                                                                 { "div", 4.0f } };
// The envelope sweep and full ducking, following the key.
const std::vector<std::pair<const char*, float>> kKeySettings {
    { "key", 1.0f }, { "duck", 100.0f }, { "shape", 4.0f }, { "mix", 100.0f }
};
// Our export preset: the master bus as 32-bit float WAV, a format Ardour ships.
constexpr const char* kExportPreset = "6b1f0d4e-2c58-4d0a-9a59-7a1f3e2b9c11";
constexpr const char* kFloatWavFormat = "20b4ab09-6452-4cb3-bd66-b921cdbd2942";

juce::File findOnPath (const juce::String& program)
{
    for (const auto& dir :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", ""), ":", ""))
        if (const auto f = juce::File (dir).getChildFile (program); dir.isNotEmpty() && f.existsAsFile())
            return f;
    return {};
}

// The Ardour the system has: its Lua session tool (ardour7-lua, ardour8-lua, ...), the folder of its
// libraries and helpers, and the name of its configuration folder, all named after its major version.
struct ArdourInstall
{
    int version = 0;
    juce::File lua, libraries;

    static ArdourInstall find()
    {
        for (int version = 12; version >= 7; --version)
        {
            const auto lua = findOnPath ("ardour" + juce::String (version) + "-lua");
            if (lua != juce::File())
                return { version, lua, juce::File ("/usr/lib/ardour" + juce::String (version)) };
        }
        return {};
    }

    bool found() const { return version > 0; }
    juce::String configFolder() const { return "ardour" + juce::String (version); }
    juce::File vst3Scanner() const { return libraries.getChildFile ("ardour-vst3-scanner"); }
};

const ArdourInstall& ardour()
{
    static const auto install = ArdourInstall::find();
    return install;
}

// Whether Ardour must be here: in CI, or where the set-up installed Debian's package. Only a machine
// without it skips these tests.
bool ardourRequired()
{
    if (juce::SystemStats::getEnvironmentVariable ("CI", "").isNotEmpty() ||
        juce::SystemStats::getEnvironmentVariable ("TAVRO_REQUIRE_HOSTS", "") == "1")
        return true;
    const auto status =
        launch::run ({ "dpkg-query", "-W", "-f=${Status}", "ardour" }, { 20000, true, false });
    return status.succeeded() && status.output.contains ("ok installed");
}

// How long one run of Ardour's session tool may take (a loaded machine makes it slow, a hang never
// ends): the test's own deadline in CTest is longer than all of them together.
constexpr int kArdourDeadlineMs = 120000;

juce::AudioBuffer<float> readStereo (const juce::String& left, const juce::String& right)
{
    const auto l = wav::read (juce::File (left)), r = wav::read (juce::File (right));
    juce::AudioBuffer<float> b (2, l.getNumSamples());
    if (l.getNumChannels() != 1 || r.getNumChannels() != 1 || r.getNumSamples() != l.getNumSamples())
        return {};
    b.copyFrom (0, 0, l, 0, 0, l.getNumSamples());
    b.copyFrom (1, 0, r, 0, 0, l.getNumSamples());
    return b;
}

using programs::maxDifference;

double rms (const juce::AudioBuffer<float>& a)
{
    double sum = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += (double) a.getSample (ch, i) * a.getSample (ch, i);
    return std::sqrt (sum / std::max (1, a.getNumChannels() * a.getNumSamples()));
}

// What one format went through in Ardour: the lines our scripts printed, and the whole log.
struct ArdourRuns
{
    juce::String log;
    bool ran = false;
    juce::String failure;
    std::map<juce::String, juce::AudioBuffer<float>> renders;  // stage -> audio
    juce::AudioBuffer<float> signal;
    std::map<juce::String, juce::AudioBuffer<float>> sources;         // the key session's signal and key
    juce::AudioBuffer<float> exported;                                // its master bus
    std::map<juce::String, std::map<juce::String, double>> controls;  // stage -> name -> value
    juce::StringArray presets, presetKinds;
    juce::String pluginName;
    int indexedPresets = -1;
    int keyAttempts = 0;  // runs of the key session it took
    double seconds = 0.0;
    std::unique_ptr<juce::XmlElement> saved, resaved;  // our state: as saved, and as saved after reopening
};

class Ardour
{
public:
    // Both formats run at once on first use: Ardour mostly waits, so this halves the time taken.
    static const ArdourRuns& runs (Format f)
    {
        static std::map<Format, std::shared_future<ArdourRuns>> cache;
        if (cache.empty())
            for (auto each : { Format::lv2, Format::vst3 })
            {
                auto ardour = std::make_shared<Ardour> (each);
                cache[each] = std::async (std::launch::async, [ardour] { return ardour->go(); }).share();
            }
        return cache.at (f).get();
    }

    // The processor's own view of a parameter, for the values Ardour should show.
    static juce::RangedAudioParameter& parameter (PhaserProcessor& p, const juce::String& id)
    {
        auto* param = p.parameters.find (id);
        if (param == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *param;
    }

    // Ardour names an LV2 parameter's control after its IRI, a VST3 one after its title.
    static juce::String controlName (Format f, juce::RangedAudioParameter& param)
    {
        return f == Format::lv2 ? "property-" TAVRO_LV2_URI ":" + param.getParameterID() : param.getName (64);
    }

    // LV2 controls take plain values, VST3 ones normalised values.
    static double shown (Format f, juce::RangedAudioParameter& param, float plain)
    {
        return f == Format::lv2 ? (double) plain : (double) param.convertTo0to1 (plain);
    }

    // Prepares the private configuration and the job for our scripts (on the calling thread).
    explicit Ardour (Format f)
        : format (f)
    {
        dir = juce::File::createTempFile ("ardour");
        dir.createDirectory();
        prepareConfiguration();
        writeJob();
    }

private:
    ArdourRuns go()
    {
        ArdourRuns r;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String kept;  // the logs of the runs whose results count

        // Every run's log goes into the whole log (which the test for complaints about us reads) and
        // into a file of its own in the build tree, whatever became of the run.
        const auto keep = [&] (const juce::String& what, int attempt, const launch::Outcome& out)
        {
            const auto header =
                "---- " + what + " (run " + juce::String (attempt) + "): " + out.describe() + "\n";
            r.log << header << out.output;
            logs()
                .getChildFile (juce::String (formatName (format)) + "-" + what + "-" +
                               juce::String (attempt) + ".log")
                .replaceWithText (header + out.output);
        };

        if (format == Format::vst3)
        {
            // The Lua tool only reads Ardour's plug-in index: the scanner indexes our bundle first.
            const auto scan =
                launch::run (withEnvironment ({ "LD_LIBRARY_PATH=" + ardour().libraries.getFullPathName(),
                                                ardour().vst3Scanner().getFullPathName(), "-f",
                                                juce::File (TAVRO_VST3_BUNDLE).getFullPathName() }),
                             { kArdourDeadlineMs });
            keep ("vst3-scanner", 1, scan);
            if (! scan.succeeded())
                r.failure << scan.describe() << "\n";
        }

        const juce::File scripts (TAVRO_ARDOUR_SCRIPTS);
        const auto runScript = [&] (const char* script)
        {
            return launch::run (withEnvironment ({ ardour().lua.getFullPathName(),
                                                   scripts.getChildFile (script).getFullPathName(),
                                                   dir.getChildFile ("job.lua").getFullPathName() }),
                                { kArdourDeadlineMs });
        };
        const auto finished = [] (const launch::Outcome& out)
        { return out.succeeded() && out.output.contains ("TAVRO done"); };

        for (const auto* script : { "session.lua", "reopen.lua" })
        {
            if (juce::String (script) == "reopen.lua")
            {
                r.saved = ourState();
                if (r.saved != nullptr)
                    editingB (*r.saved);
            }
            const auto out = runScript (script);
            keep (script, 1, out);
            kept << out.output;
            if (! finished (out))
                r.failure << script << " did not finish: " << out.describe() << "\n";
        }

        // Ardour 7.3's session tool aborts in about one key session in five (glibc finds its heap
        // corrupted, mostly as it closes the session after a whole export), with or without our
        // plug-in in the session. A run that ended that way, with nothing in its output about us, is
        // Ardour's: the key session is made again from scratch, four runs at most. Anything else (an
        // export that is not whole, another signal, a script that failed, a word about TAVRO) is a
        // failure at once.
        for (r.keyAttempts = 1;; ++r.keyAttempts)
        {
            const auto out = runScript ("key.lua");
            keep ("key.lua", r.keyAttempts, out);
            const auto fault =
                finished (out) ? exportFault() : "the script did not finish: " + out.describe();
            if (fault.isEmpty())
            {
                kept << out.output;
                break;
            }
            const auto ardours = ardourbreakdown::of (out);
            if (ardours.isEmpty() || r.keyAttempts == 4)
            {
                r.failure << "key.lua, run " << r.keyAttempts << ": " << fault
                          << (ardours.isEmpty() ? juce::String()
                                                : " (Ardour's own breakdown: " + ardours + ")")
                          << "\n";
                break;
            }
            const auto note = juce::String ("[ ") + formatName (format) +
                              " ] Ardour broke down in key.lua, run " + juce::String (r.keyAttempts) + " (" +
                              ardours + "): the key session is made again";
            std::printf ("%s\n", note.toRawUTF8());
            logs().getChildFile ("retries.txt").appendText (note + "\n");
            dir.getChildFile ("key-session").deleteRecursively();
            for (const auto& file : dir.getChildFile ("export").findChildFiles (juce::File::findFiles, false))
                file.deleteFile();
        }
        parse (r, kept);
        r.resaved = ourState();
        r.ran = r.failure.isEmpty();
        r.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        // TAVRO_KEEP_ARDOUR_SESSION=1 keeps the session and its renders for a look.
        if (juce::SystemStats::getEnvironmentVariable ("TAVRO_KEEP_ARDOUR_SESSION", "").isEmpty())
            dir.deleteRecursively();
        return r;
    }

    // Where every run's log is kept: the build tree's ardour-logs, emptied when the test starts.
    static juce::File logs()
    {
        static const auto folder = []
        {
            const juce::File f (TAVRO_ARDOUR_LOGS);
            f.deleteRecursively();
            f.createDirectory();
            return f;
        }();
        return folder;
    }

    // What is wrong with the key session's export, if anything: it should hold two seconds of stereo
    // at sane levels (the plug-in's output stays well within +-4 at the key settings).
    juce::String exportFault() const
    {
        const auto files = dir.getChildFile ("export").findChildFiles (juce::File::findFiles, false, "*.wav");
        if (files.size() != 1)
            return juce::String (files.size()) + " files exported";
        const auto audio = wav::read (files[0]);
        if (audio.getNumChannels() != 2 || audio.getNumSamples() != kLength)
            return juce::String (audio.getNumChannels()) + " channels of " +
                   juce::String (audio.getNumSamples()) + " samples exported";
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kLength; ++i)
                if (! (std::abs (audio.getSample (ch, i)) < 4.0f))
                    return "sample " + juce::String (i) + " of channel " + juce::String (ch) + " is " +
                           juce::String (audio.getSample (ch, i));
        return {};
    }

    juce::StringArray withEnvironment (const juce::StringArray& command) const
    {
        juce::StringArray full {
            "env", "HOME=" + dir.getChildFile ("home").getFullPathName(),
            "XDG_CONFIG_HOME=" + dir.getChildFile ("config").getFullPathName(),
            "XDG_CACHE_HOME=" + dir.getChildFile ("cache").getFullPathName(),
            "XDG_DATA_HOME=" + dir.getChildFile ("data").getFullPathName(),
            "LV2_PATH=" + juce::File (TAVRO_LV2_BUNDLE).getParentDirectory().getFullPathName(),
            "VST3_PATH=" + juce::File (TAVRO_VST3_BUNDLE).getParentDirectory().getFullPathName(),
            // glibc's heap checks say what they found on standard error, not on a terminal.
            "LIBC_FATAL_STDERR_=1"
        };
        full.addArray (command);
        return full;
    }

    void prepareConfiguration()
    {
        const auto config = dir.getChildFile ("config").getChildFile (ardour().configFolder());
        for (const auto& sub :
             { dir.getChildFile ("home"), dir.getChildFile ("cache"), dir.getChildFile ("data"),
               config.getChildFile ("scripts"), config.getChildFile ("export"), dir.getChildFile ("export") })
            sub.createDirectory();
        for (const auto* generator : { "test-signal.lua", "key-signal.lua" })
            juce::File (TAVRO_ARDOUR_SCRIPTS)
                .getChildFile (generator)
                .copyFileTo (config.getChildFile ("scripts").getChildFile (generator));
        config.getChildFile ("export/tavro-float.preset")
            .replaceWithText (
                juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") +
                kExportPreset + "\" name=\"TAVRO float\">\n  <ExportFormat id=\"" + kFloatWavFormat +
                "\"/>\n  <ExportFilename>\n    <Folder relative=\"1\" path=\"export\"/>\n"
                "    <Field name=\"timespan\" enabled=\"1\"/>\n  </ExportFilename>\n</ExportPreset>\n");
        // Only this build's VST3 folder: never an installed copy in ~/.vst3 or /usr/lib/vst3.
        const auto vst3Dir = juce::File (TAVRO_VST3_BUNDLE).getParentDirectory().getFullPathName();
        config.getChildFile ("config").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            "    <Option name=\"plugin-path-vst3\" value=\"" +
            vst3Dir + "\"/>\n  </Config>\n</Ardour>\n");
    }

    juce::String luaSettings (const std::vector<std::pair<const char*, float>>& settings)
    {
        juce::String s = "{ ";
        for (const auto& [id, plain] : settings)
        {
            auto& param = parameter (processor, id);
            s << "{ \"" << controlName (format, param) << "\", "
              << juce::String (shown (format, param, plain), 9) << " }, ";
        }
        return s + "}";
    }

    void writeJob()
    {
        juce::String job;
        job << "return {\n"
            << "  scripts = \"" << juce::File (TAVRO_ARDOUR_SCRIPTS).getFullPathName() << "\",\n"
            << "  session = \"" << dir.getChildFile ("session").getFullPathName() << "\",\n"
            << "  name = \"tavro\", rate = " << (int) kRate << ",\n"
            << "  format = \"" << formatName (format) << "\",\n"
            << "  plugin = \"" << (format == Format::lv2 ? juce::String (TAVRO_LV2_URI) : processor.getName())
            << "\",\n"
            << "  length = " << kLength << ", silence = " << kSilence << ", sync_start = " << kSyncStart
            << ",\n"
            << "  bpm = " << juce::String (kBpm, 4) << ",\n"
            << "  settings = " << luaSettings (kSettings) << ",\n"
            << "  sync = " << luaSettings (kSyncSettings) << ",\n"
            << "  reopen_silence = " << kSilence - (format == Format::lv2 ? kLv2LatencyRun : 0) << ",\n"
            << "  key_session = \"" << dir.getChildFile ("key-session").getFullPathName() << "\",\n"
            << "  key_settings = " << luaSettings (kKeySettings) << ",\n"
            << "  export_folder = \"" << dir.getChildFile ("export").getFullPathName() << "\",\n"
            << "  export_preset = \"" << kExportPreset << "\",\n"
            << "  preset = \"" << processor.getProgramName (kPreset) << "\",\n"
            << "  presets = { ";
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            job << "\"" << processor.getProgramName (i) << "\", ";
        job << "},\n"
            << "}\n";
        dir.getChildFile ("job.lua").replaceWithText (job);
    }

    static void parse (ArdourRuns& r, const juce::String& log)
    {
        for (const auto& line : juce::StringArray::fromLines (log))
        {
            if (! line.startsWith ("TAVRO "))
                continue;
            auto words =
                juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("TAVRO ", false, false), " ", "");
            const auto what = words[0];
            if (what == "render" && words.size() == 4)
                r.renders[words[1]] = readStereo (words[2], words[3]);
            else if (what == "signal" && words.size() == 3)
                r.signal = readStereo (words[1], words[2]);
            else if (what == "source" && words.size() == 4)
                r.sources[words[1]] = readStereo (words[2], words[3]);
            else if (what == "exported" && words.size() == 2)
                for (const auto& file :
                     juce::File (words[1]).findChildFiles (juce::File::findFiles, false, "*.wav"))
                    r.exported = wav::read (file);
            else if (what == "control" && words.size() >= 4)
                r.controls[words[1]][line.fromFirstOccurrenceOf (words[2] + " ", false, false)] =
                    words[2].getDoubleValue();
            else if (what == "preset" && words.size() >= 3)
            {
                r.presetKinds.add (words[1]);
                r.presets.add (line.fromFirstOccurrenceOf (words[1] + " ", false, false));
            }
            else if (what == "indexed" && words.size() == 2)
                r.indexedPresets = words[1].getIntValue();
            else if (what == "plugin")
                r.pluginName = line.fromFirstOccurrenceOf ("plugin ", false, false);
        }
    }

    // Ardour keeps a VST3's state in the session file, base64 in <chunk>, as a VST3 preset file: "VST3",
    // a version, the class ID and the offset of the chunk list; the component's state (ours, then the
    // wrapper's private data) from byte 48; then the list, "List", a count and per chunk its ID,
    // offset and size. An LV2's it keeps in a Turtle file in the state folder the session names.
    juce::File sessionFile() const { return dir.getChildFile ("session/tavro.ardour"); }

    juce::File lv2StateFile() const
    {
        const auto text = sessionFile().loadFileAsString();
        const auto folder = text.fromFirstOccurrenceOf ("state-dir=\"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false);
        const auto id = text.upToFirstOccurrenceOf ("type=\"lv2\"", false, false)
                            .fromLastOccurrenceOf ("<Processor id=\"", false, false)
                            .upToFirstOccurrenceOf ("\"", false, false);
        return dir.getChildFile ("session/plugins")
            .getChildFile (id)
            .getChildFile (folder)
            .getChildFile ("state.ttl");
    }

    struct Vst3Chunk
    {
        juce::MemoryBlock data;
        size_t listAt = 0, entries = 0;

        static constexpr size_t kDataAt = 48, kEntrySize = 4 + 8 + 8;

        juce::int64 int64At (size_t offset) const
        {
            return juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (data.getData(), offset));
        }
        size_t entryAt (size_t i) const { return listAt + 8 + i * kEntrySize; }

        bool read (const juce::String& base64)
        {
            juce::MemoryOutputStream out;
            if (! juce::Base64::convertFromBase64 (out, base64) || out.getDataSize() < kDataAt)
                return false;
            data = out.getMemoryBlock();
            listAt = (size_t) int64At (kDataAt - 8);
            if (listAt + 8 > data.getSize() ||
                juce::String (static_cast<const char*> (data.getData()) + listAt, 4) != "List")
                return false;
            entries = (size_t) juce::ByteOrder::littleEndianInt (
                juce::addBytesToPointer (data.getData(), listAt + 4));
            return entryAt (entries) <= data.getSize();
        }

        // The component's state: the "Comp" chunk.
        std::optional<juce::Range<size_t>> component() const
        {
            for (size_t i = 0; i < entries; ++i)
                if (juce::String (static_cast<const char*> (data.getData()) + entryAt (i), 4) == "Comp")
                {
                    const auto at = (size_t) int64At (entryAt (i) + 4),
                               size = (size_t) int64At (entryAt (i) + 12);
                    if (at + size <= listAt)
                        return juce::Range<size_t> (at, at + size);
                }
            return std::nullopt;
        }

        // The chunk with another component state, the chunks after it and the list moved along.
        juce::MemoryBlock withComponent (const juce::MemoryBlock& state) const
        {
            const auto old = *component();
            const auto delta = (juce::int64) state.getSize() - (juce::int64) old.getLength();
            juce::MemoryOutputStream out;
            out.write (data.getData(), kDataAt - 8);
            out.writeInt64 ((juce::int64) listAt + delta);
            out.write (juce::addBytesToPointer (data.getData(), kDataAt), old.getStart() - kDataAt);
            out << state;
            out.write (juce::addBytesToPointer (data.getData(), old.getEnd()), listAt - old.getEnd());
            out.write (juce::addBytesToPointer (data.getData(), listAt), 8);
            for (size_t i = 0; i < entries; ++i)
            {
                const auto at = int64At (entryAt (i) + 4);
                const bool isComponent = (size_t) at == old.getStart();
                out.write (juce::addBytesToPointer (data.getData(), entryAt (i)), 4);
                out.writeInt64 (at > (juce::int64) old.getStart() ? at + delta : at);
                out.writeInt64 (isComponent ? (juce::int64) state.getSize() : int64At (entryAt (i) + 12));
            }
            return out.getMemoryBlock();
        }
    };

    juce::Range<int> chunkText (const juce::String& session) const
    {
        const auto start = session.indexOf ("<chunk>") + 7;
        return { start, session.indexOf (start, "</chunk>") };
    }

    std::unique_ptr<juce::XmlElement> ourState() const
    {
        if (format == Format::lv2)
            return hoststate::inTurtle (lv2StateFile().loadFileAsString());

        const auto session = sessionFile().loadFileAsString();
        const auto text = chunkText (session);
        Vst3Chunk chunk;
        if (text.getStart() < 7 || text.getEnd() < 0 ||
            ! chunk.read (session.substring (text.getStart(), text.getEnd())) || ! chunk.component())
            return {};
        const auto range = *chunk.component();
        return hoststate::inComponent (juce::MemoryBlock (
            juce::addBytesToPointer (chunk.data.getData(), range.getStart()), range.getLength()));
    }

    // The saved session, as if B had been edited last: B holds what was saved, A a few values apart.
    void editingB (const juce::XmlElement& saved) const
    {
        juce::XmlElement a (saved);
        a.deleteAllChildElementsWithTagName ("SLOT");
        for (auto* param : a.getChildWithTagNameIterator ("PARAM"))
        {
            if (param->getStringAttribute ("id") == "mix")
                param->setAttribute ("value", 12.5);
            if (param->getStringAttribute ("id") == "stages")
                param->setAttribute ("value", 5.0);
        }
        juce::StringArray presetIds;
        for (const auto* parameter : processor.bank.parameters())
            presetIds.add (parameter->paramID);
        const auto project = hoststate::editingB (a, saved, presetIds);

        if (format == Format::lv2)
        {
            const auto file = lv2StateFile();
            file.replaceWithText (hoststate::withInTurtle (file.loadFileAsString(), project));
            return;
        }

        const auto session = sessionFile().loadFileAsString();
        const auto text = chunkText (session);
        Vst3Chunk chunk;
        chunk.read (session.substring (text.getStart(), text.getEnd()));
        const auto range = *chunk.component();
        const auto component = hoststate::withInComponent (
            juce::MemoryBlock (juce::addBytesToPointer (chunk.data.getData(), range.getStart()),
                               range.getLength()),
            project);
        const auto edited = chunk.withComponent (component);
        sessionFile().replaceWithText (session.replaceSection (
            text.getStart(), text.getLength(), juce::Base64::toBase64 (edited.getData(), edited.getSize())));
    }

    Format format;
    juce::File dir;
    PhaserProcessor processor;
};

// tavro-render at the same settings, on the test signal from `from`, after `preroll` samples of
// silence (which are dropped from the result).
juce::AudioBuffer<float> renderWithTavro (const juce::AudioBuffer<float>& signal, int from, int preroll,
                                          const juce::StringArray& extra)
{
    juce::AudioBuffer<float> input (2, preroll + signal.getNumSamples() - from);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, preroll, signal, ch, from, signal.getNumSamples() - from);

    const auto rendered = programs::tavroRender (input, {}, extra, kRate);
    if (rendered.getNumSamples() != input.getNumSamples())
        return {};
    juce::AudioBuffer<float> result (2, rendered.getNumSamples() - preroll);
    for (int ch = 0; ch < 2; ++ch)
        result.copyFrom (ch, 0, rendered, ch, preroll, result.getNumSamples());
    return result;
}

juce::StringArray setArguments (const std::vector<std::pair<const char*, float>>& settings)
{
    juce::StringArray args;
    for (const auto& [id, plain] : settings)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String (plain) });
    return args;
}

class ArdourHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (! ardour().found())
        {
            if (ardourRequired())
                FAIL() << "no ardourN-lua on the PATH, where Ardour is required (in CI, or with Debian's "
                          "package ardour installed)";
            GTEST_SKIP() << "no ardourN-lua (Debian package ardour): the Ardour tests are skipped";
        }
        const auto& r = Ardour::runs (GetParam());
        ASSERT_TRUE (r.ran) << r.failure << "\n" << r.log;
        std::printf ("[ %s ] Ardour runs took %.1f s\n", formatName (GetParam()), r.seconds);
    }

    const ArdourRuns& runs() const { return Ardour::runs (GetParam()); }
    int lv2Preroll() const { return GetParam() == Format::lv2 ? kLv2LatencyRun + kSilence : 0; }
};

TEST_P (ArdourHost, SettingsMadeInArdourRenderAsTavroRenderDoes)
{
    const auto& r = runs();
    ASSERT_EQ (r.signal.getNumSamples(), kLength);
    EXPECT_GT (rms (r.signal), 0.1);
    ASSERT_EQ (r.pluginName, "TAVRO Phaser");

    PhaserProcessor reference;
    for (const auto& [id, plain] : kSettings)
    {
        auto& param = Ardour::parameter (reference, id);
        const auto shown = r.controls.at ("settings").find (Ardour::controlName (GetParam(), param));
        ASSERT_NE (shown, r.controls.at ("settings").end()) << id;
        EXPECT_NEAR (shown->second, Ardour::shown (GetParam(), param, plain), 1e-5) << id;
    }

    const auto expected = renderWithTavro (r.signal, 0, lv2Preroll(), setArguments (kSettings));
    const auto difference = maxDifference (r.renders.at ("settings"), expected);
    std::printf ("[ %s ] settings: max |Ardour - tavro-render| = %.3g, rms %.3f\n", formatName (GetParam()),
                 difference, rms (expected));
    EXPECT_LE (difference, 1e-6);
    EXPECT_GT (maxDifference (r.renders.at ("settings"), r.signal), 0.1) << "the plug-in changed nothing";
}

TEST_P (ArdourHost, LocksToTheSongPosition)
{
    const auto& r = runs();
    auto args = setArguments (kSettings);
    args.addArray (setArguments (kSyncSettings));
    args.addArray ({ "--bpm", juce::String (kBpm), "--playing", "--ppq",
                     juce::String ((double) kSyncStart / kSamplesPerQuarter, 12) });
    const auto expected = renderWithTavro (r.signal, kSyncStart, 0, args);
    const auto& rendered = r.renders.at ("sync");
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());

    // Ardour gives an LV2 the position as time:bar and a float time:barBeat, which the plug-in then
    // carries on by itself: good to a few millionths of a beat, not to the last bit. Its first block
    // still runs on the previous position (the difference dies away within 8192 samples).
    const int from = GetParam() == Format::lv2 ? 8192 : 0;
    const float tolerance = GetParam() == Format::lv2 ? 1e-5f : 1e-6f;
    juce::AudioBuffer<float> a (2, rendered.getNumSamples() - from), b (2, rendered.getNumSamples() - from);
    for (int ch = 0; ch < 2; ++ch)
    {
        a.copyFrom (ch, 0, rendered, ch, from, a.getNumSamples());
        b.copyFrom (ch, 0, expected, ch, from, b.getNumSamples());
    }
    const auto difference = maxDifference (a, b);
    std::printf (
        "[ %s ] sync from quarter %.4f at %.2f BPM: max |Ardour - tavro-render| = %.3g from sample %d, "
        "%.3g over all\n",
        formatName (GetParam()), (double) kSyncStart / kSamplesPerQuarter, kBpm, difference, from,
        maxDifference (rendered, expected));
    EXPECT_LE (difference, tolerance);
}

TEST_P (ArdourHost, ListsOurTwentyFactoryPresets)
{
    const auto& r = runs();
    PhaserProcessor reference;
    std::printf ("[ %s ] Ardour's plug-in index holds %d presets\n", formatName (GetParam()),
                 r.indexedPresets);
    if (GetParam() == Format::lv2)
    {
        EXPECT_EQ (r.indexedPresets, reference.getNumPrograms());
    }

    ASSERT_EQ (reference.getNumPrograms(), 20);
    ASSERT_EQ (r.presets.size(), 20) << r.presets.joinIntoString (" | ");
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (r.presets[i], reference.getProgramName (i));
        EXPECT_EQ (r.presetKinds[i], "factory") << r.presets[i];
    }
}

TEST_P (ArdourHost, LoadingAPresetChangesTheSoundAndTheValuesShown)
{
    const auto& r = runs();
    const auto& before = r.renders.at ("settings");
    const auto& after = r.renders.at ("preset");
    ASSERT_EQ (after.getNumSamples(), kLength);
    EXPECT_GT (maxDifference (before, after), 0.05);

    // Ardour 7.3 shows an LV2 property as it last set it itself: it does not follow a preset load.
    if (GetParam() == Format::lv2)
        return;

    PhaserProcessor reference;
    reference.setCurrentProgram (kPreset);
    const auto& shown = r.controls.at ("preset");
    // Ardour's generic editor lists a VST3's automatable parameters (quality is not one).
    int compared = 0, automatable = 0;
    for (auto* param : reference.getParameters())
    {
        automatable += param->isAutomatable() ? 1 : 0;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto it = shown.find (Ardour::controlName (GetParam(), *ranged));
        if (it == shown.end())
            continue;
        const auto plain = ranged->convertFrom0to1 (ranged->getValue());
        EXPECT_NEAR (it->second, Ardour::shown (GetParam(), *ranged, plain), 1e-4) << ranged->getName (64);
        ++compared;
    }
    EXPECT_EQ (compared, automatable);
}

TEST_P (ArdourHost, ReopenedSessionRendersTheSame)
{
    const auto& r = runs();
    const auto difference = maxDifference (r.renders.at ("settings"), r.renders.at ("reopened"));
    std::printf ("[ %s ] reopened: max difference %.3g\n", formatName (GetParam()), difference);
    // The VST3 comes back bit for bit. The LV2, which announces every restored value to Ardour as
    // patch:Set, comes back within a few millionths (about -110 dB): a known, inaudible gap.
    EXPECT_LE (difference, GetParam() == Format::vst3 ? 1e-9 : 1e-5);
    // (Ardour shows a reopened LV2's properties as 0 until it sets them itself.)
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (r.controls.at ("reopened"), r.controls.at ("settings"));
    }
}

// A second track routed to the plug-in's side chain: the envelope sweep and the ducking follow it,
// in the master bus Ardour exports, as tavro-render has them with the same two files.
TEST_P (ArdourHost, KeyFromASecondTrackRendersAsTavroRenderDoes)
{
    const auto& r = runs();
    const auto& signal = r.sources.at ("signal");
    const auto& key = r.sources.at ("key");
    ASSERT_EQ (signal.getNumSamples(), kLength);
    ASSERT_EQ (key.getNumSamples(), kLength);
    EXPECT_GT (rms (key), 0.1);

    const auto expected = programs::tavroRender (signal, key, setArguments (kKeySettings), kRate);
    const auto keyless = programs::tavroRender (signal, {}, setArguments (kKeySettings), kRate);
    const auto difference = maxDifference (r.exported, expected);
    std::printf ("[ %s ] key: max |Ardour - tavro-render| = %.3g, rms %.3f (Ardour's export run %d)\n",
                 formatName (GetParam()), difference, rms (expected), r.keyAttempts);
    EXPECT_LE (difference, 1e-5);
    EXPECT_GT (maxDifference (r.exported, keyless), 0.05) << "the key is heard";
}

// A session saved while B was being edited, with A beside it (the saved session, edited so), comes
// back with both: it plays B (the render above), and saves both again.
TEST_P (ArdourHost, ReopenedSessionKeepsBothABSettings)
{
    const auto& r = runs();
    ASSERT_NE (r.saved, nullptr) << "our state in the saved session";
    ASSERT_NE (r.resaved, nullptr) << "our state in the session saved after reopening";
    EXPECT_EQ (r.resaved->getStringAttribute ("slot"), "B");
    EXPECT_EQ (hoststate::valueIn (*r.resaved, "mix"), hoststate::valueIn (*r.saved, "mix"))
        << "B, being edited";
    const auto* a = r.resaved->getChildByName ("SLOT");
    ASSERT_NE (a, nullptr) << r.resaved->toString();
    EXPECT_EQ (hoststate::valueIn (*a, "mix"), 12.5);
    EXPECT_EQ (hoststate::valueIn (*a, "stages"), 5.0);
    EXPECT_EQ (hoststate::valueIn (*a, "depth"), hoststate::valueIn (*r.saved, "depth"));
}

TEST_P (ArdourHost, LogHasNoErrorOrWarningAboutUs)
{
    juce::StringArray complaints;
    for (const auto& line : juce::StringArray::fromLines (runs().log))
    {
        const auto lower = line.toLowerCase();
        if (! line.startsWith ("TAVRO ") &&
            (lower.contains ("error") || lower.contains ("warning") || lower.contains ("fail")) &&
            (lower.contains ("tavro") || lower.contains ("phaser")))
            complaints.add (line);
    }
    EXPECT_TRUE (complaints.isEmpty()) << complaints.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourHost, ::testing::Values (Format::lv2, Format::vst3),
                          [] (const auto& test) { return std::string (formatName (test.param)); });
}  // namespace
