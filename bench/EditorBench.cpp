// The editor's cost while open: one 33 ms timer tick with the repaints it asks for, rendered in
// software on a 1x display at a zoom of 100 %, 150 % or 200 %. "core %" is the share of one core at 30
// ticks per second.

#include <benchmark/benchmark.h>

#include "editor/PhaserEditor.h"
#include "support/RepaintRecorder.h"

#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
// The zoom a run asks for is set on the editor, which also makes it the settings file's default:
// keep that file out of the user's own settings folder.
void useScratchSettings()
{
    static const auto folder = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavro-bench-settings");
        dir.createDirectory();
        setenv ("XDG_CONFIG_HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    juce::ignoreUnused (folder);
}

// One tick, then what the window system does with the areas it asked for: one paint of the editor
// and everything over them, clipped to them. Returns the area painted.
juce::int64 tickAndPaint (PhaserEditor& editor, RepaintRecorder& recorder, juce::Image& window)
{
    recorder.asked.clear();
    editor.timerCallback();
    const auto region = recorder.region();
    if (region.isEmpty())
        return 0;

    juce::Graphics g (window);
    g.reduceClipRegion (region);
    editor.paintEntireComponent (g, true);
    return RepaintRecorder::area (region);
}

// args: whether audio is playing (meters, lamps and curve all moving) or the host is idle; zoom in %
void editorTick (benchmark::State& state)
{
    useScratchSettings();
    PhaserProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    PhaserEditor editor (processor);
    editor.setZoom ((float) state.range (1) / 100.0f);
    editor.setVisible (true);
    auto* recorder = new RepaintRecorder (editor);
    editor.setCachedComponentImage (recorder);

    juce::Image window (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (window);
        editor.paintEntireComponent (g, true);
    }

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random rng (1);
    const bool playing = state.range (0) != 0;
    juce::int64 repainted = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        if (playing)
        {
            for (int i = 0; i < 3; ++i)  // about 33 ms of audio between ticks
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < 512; ++n)
                        block.setSample (ch, n, 0.3f * (2.0f * rng.nextFloat() - 1.0f));
                processor.processBlock (block, midi);
            }
        }
        state.ResumeTiming();
        repainted += tickAndPaint (editor, *recorder, window);
    }

    state.counters["core %"] = benchmark::Counter ((double) state.iterations() / 30.3 / 100.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The share of the window a tick repaints, on average.
    state.counters["area %"] =
        100.0 * (double) repainted / ((double) state.iterations() * window.getWidth() * window.getHeight());
}
} // namespace

BENCHMARK (editorTick)
    ->ArgNames ({ "playing", "zoom" })
    ->ArgsProduct ({ { 0, 1 }, { 100, 150, 200 } })
    ->Unit (benchmark::kMillisecond);

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
} // namespace

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor open in a real window for a few seconds, repainting through the window system as it
// does in a host; "core %" is the whole process's CPU time over wall time (audio excluded: with
// playing=1 a thread feeds processBlock in real time, and its own time is subtracted).
void editorOnScreen (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }

    useScratchSettings();
    const bool playing = state.range (0) != 0;
    for (auto _ : state)
    {
        PhaserProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        auto editor = std::make_unique<PhaserEditor> (processor);
        editor->setZoom ((float) state.range (1) / 100.0f);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        std::atomic<bool> running { true };
        std::atomic<double> audioCpu { 0.0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            juce::Random rng (1);
            timespec start {}, end {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
            while (running && playing)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < 512; ++n)
                        block.setSample (ch, n, 0.3f * (2.0f * rng.nextFloat() - 1.0f));
                processor.processBlock (block, midi);
                juce::Thread::sleep (10);
            }
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
            audioCpu = (double) (end.tv_sec - start.tv_sec) + 1e-9 * (double) (end.tv_nsec - start.tv_nsec);
        });

        // Let the window settle, then measure three seconds. The loop blocks until the next message
        // (the editor's own timers keep it turning), as a host's message loop does.
        auto pump = [] (double seconds) {
            const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
            while (juce::Time::getMillisecondCounterHiRes() < end)
                juce::detail::dispatchNextMessageOnSystemQueue (false);
        };
        pump (1.0);
        const double cpu0 = processCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (3.0);
        running = false;
        audio.join();
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;

        editor->removeFromDesktop();
        editor.reset();
        state.counters["core %"] = 100.0 * std::max (0.0, cpu - audioCpu * 3.0 / 4.0) / wall;
    }
}

BENCHMARK (editorOnScreen)
    ->ArgNames ({ "playing", "zoom" })
    ->ArgsProduct ({ { 0, 1 }, { 100, 150, 200 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
