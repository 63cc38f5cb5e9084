// What the editor's timer repaints, tick by tick: nothing while nothing moves; while music plays,
// only parts of the display, the lamps whose light changed and the meter segments that lit or went
// out. Each repainted area costs its pixels on every frame, at the zoom squared.

#include <gtest/gtest.h>

#include "editor/PhaserEditor.h"
#include "editor/UserSettings.h"
#include "support/Harness.h"
#include "support/Launch.h"
#include "support/MessageLoop.h"
#include "support/Pixels.h"
#include "support/RepaintRecorder.h"

namespace
{
class EditorRepaints : public testing::TestWithParam<float>
{
protected:
    PhaserProcessor processor;
    std::unique_ptr<PhaserEditor> editor;
    RepaintRecorder* recorder = nullptr;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<PhaserEditor> (processor);
        editor->setZoom (GetParam());
        editor->setVisible (true);  // repaints travel up from visible components only
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);
    }

    void TearDown() override
    {
        editor.reset();
        UserSettings::defaultFile().deleteFile();  // the zoom set here is no later test's default
    }

    juce::Rectangle<int> onEditor (juce::Component& c, juce::Rectangle<int> area)
    {
        return editor->getLocalArea (&c, area);
    }

    // About 33 ms of a loud noise between two ticks.
    void play (juce::Random& rng)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    block.setSample (ch, n, 0.3f * (2.0f * rng.nextFloat() - 1.0f));
            processor.processBlock (block, midi);
        }
    }
};
}  // namespace

TEST_P (EditorRepaints, NothingWhileTheHostIsStopped)
{
    juce::Random rng (1);
    for (int tick = 0; tick < 10; ++tick)
    {
        play (rng);
        editor->timerCallback();
    }

    // The host stops: the meters fall, the glide and the lamps come to rest, then nothing moves.
    for (int tick = 0; tick < 90; ++tick)
        editor->timerCallback();
    recorder->asked.clear();
    for (int tick = 0; tick < 30; ++tick)
        editor->timerCallback();
    EXPECT_TRUE (recorder->asked.empty()) << recorder->asked.front().toString();
}

TEST_P (EditorRepaints, OnlyWhatMovedWhileMusicPlays)
{
    auto& e = *editor;
    const auto display = onEditor (e.sweep, e.sweep.getLocalBounds());
    juce::Random rng (2);
    juce::int64 displayArea = 0;
    int lampTicks = 0, meterTicks = 0, ticks = 0;

    for (; ticks < 90; ++ticks)
    {
        play (rng);
        const float lampsBefore = e.lamps.shown;
        const int litInBefore = e.meterIn.litSegments (e.meterIn.levelDb);
        const int litOutBefore = e.meterOut.litSegments (e.meterOut.levelDb);
        recorder->asked.clear();
        e.timerCallback();

        // What this tick may repaint: the display, each lamp whose brightness changed, and the
        // segments between a meter's old and new lit counts.
        juce::RectangleList<int> allowed (display);
        bool lampsChanged = false;
        for (int i = 0; i < 8; ++i)
            if (! juce::exactlyEqual (LfoLamps::brightness (lampsBefore, i),
                                      LfoLamps::brightness (e.lamps.shown, i)))
            {
                allowed.add (onEditor (e.lamps, e.lamps.lampArea (i)));
                lampsChanged = true;
            }
        bool metersChanged = false;
        for (auto [meter, before] :
             { std::pair (&e.meterIn, litInBefore), std::pair (&e.meterOut, litOutBefore) })
            if (const int after = meter->litSegments (meter->levelDb); after != before)
            {
                allowed.add (onEditor (
                    *meter, meter->segmentsArea (std::min (before, after), std::max (before, after))));
                metersChanged = true;
            }

        for (const auto& area : recorder->asked)
            EXPECT_TRUE (allowed.containsRectangle (area)) << "tick " << ticks << ": " << area.toString();
        auto onDisplay = recorder->region();
        onDisplay.clipTo (display);
        EXPECT_GT (RepaintRecorder::area (onDisplay), 0)
            << "tick " << ticks << ": the sweep moves every tick";
        displayArea += RepaintRecorder::area (onDisplay);
        lampTicks += lampsChanged;
        meterTicks += metersChanged;
    }

    EXPECT_GT (lampTicks, 10) << "the lamps follow the sweep";
    EXPECT_GT (meterTicks, 10) << "the meters follow the noise";
    const double share = (double) displayArea / ((double) ticks * display.getWidth() * display.getHeight());
    EXPECT_LT (share, 0.5) << "on average a tick repaints a part of the display, not all of it";
    EXPECT_GT (share, 0.0);
}

TEST_P (EditorRepaints, ThePiecesAddUpToTheWholePicture)
{
    // As a window shows it: painted whole once, then only the areas each tick asks for. After a
    // few seconds of music that picture must be the one a paint of everything gives: any area a
    // tick forgot leaves a trail of an old curve, lamp or meter behind.
    auto& e = *editor;
    juce::Image window (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (window);
        e.paintEntireComponent (g, true);
    }
    juce::Random rng (3);
    for (int tick = 0; tick < 90; ++tick)
    {
        play (rng);
        recorder->asked.clear();
        e.timerCallback();
        if (const auto region = recorder->region(); ! region.isEmpty())
        {
            juce::Graphics g (window);
            g.reduceClipRegion (region);
            e.paintEntireComponent (g, true);
        }
    }

    juce::Image whole (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (whole);
        e.paintEntireComponent (g, true);
    }
    const juce::File dir (TAVRO_PICTURES_DIR);
    const auto name = "editor-repainted-" + juce::String (juce::roundToInt (GetParam() * 100.0f));
    pixels::save (window, dir.getChildFile (name + ".png"));
    pixels::save (whole, dir.getChildFile (name + "-whole.png"));
    // Antialiased edges may round differently where a clip cuts across them; a trail would differ
    // by far more.
    EXPECT_EQ (pixels::countDiffering (window, whole, 24), 0);
}

// 125 % draws the moving curve in place through the renderer, the others into the kept frame.
INSTANTIATE_TEST_SUITE_P (Zoom, EditorRepaints, testing::Values (0.75f, 1.0f, 1.25f, 2.0f),
                          [] (const testing::TestParamInfo<float>& zoom)
                          { return std::to_string (juce::roundToInt (zoom.param * 100.0f)); });

// The same through a real window on the (virtual) screen, where JUCE's Linux peer gathers the
// areas asked for and paints them into the window (with our patches to it): after seconds of music,
// the window shows exactly what a paint of everything gives. The window is read back from the X
// server. Runs alone on the display (a suite named ...WithFocus): another test's window would
// cover it.
class EditorOnScreenWithFocus : public testing::TestWithParam<float>
{
};

TEST_P (EditorOnScreenWithFocus, TheWindowShowsTheWholePictureAfterSecondsOfMusic)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", "").isEmpty())
        GTEST_SKIP() << "no X display";

    PhaserProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    PhaserEditor editor (processor);
    editor.setZoom (GetParam());
    editor.addToDesktop (0);
    editor.setTopLeftPosition (0, 0);
    editor.setVisible (true);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto windowId = juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle());

    // Painted whole once the X server shows the window (what is drawn before is lost), as a window
    // is when it opens; from then on only the areas the ticks ask for.
    ASSERT_TRUE (waitUntil (
        [&]
        {
            return editor.isShowing() &&
                   launch::run ({ "xwininfo", "-id", windowId }).output.contains ("IsViewable");
        }))
        << "the window is on the screen";
    editor.stopTimer();  // the ticks below are the test's own, and nothing moves between them
    editor.repaint();
    dispatchPendingMessages();
    peer->performAnyPendingRepaintsNow();

    juce::Random rng (4);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int tick = 0; tick < 90; ++tick)
    {
        for (int i = 0; i < 3; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    block.setSample (ch, n, 0.3f * (2.0f * rng.nextFloat() - 1.0f));
            processor.processBlock (block, midi);
        }
        editor.timerCallback();
        dispatchPendingMessages();
        peer->performAnyPendingRepaintsNow();
    }
    // The last areas painted, and the window's requests through to the X server (the message loop
    // flushes them) before it is read back; then nothing runs until the paint of everything below.
    peer->performAnyPendingRepaintsNow();
    for (int i = 0; i < 10; ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (20);
    }

    const juce::TemporaryFile shot (".png");
    const auto captured = launch::checked (
        { "import", "-window", windowId, "png:" + shot.getFile().getFullPathName() }, { 60000 });
    ASSERT_TRUE (captured.succeeded()) << captured.output;
    const auto window = juce::ImageFileFormat::loadFrom (shot.getFile());
    // Over black, as the X server's window starts (where the panel's edge covers a pixel in part).
    const auto whole = pixels::render (editor, 1.0f, juce::Colours::black);
    const juce::File dir (TAVRO_PICTURES_DIR);
    const auto name = "editor-on-screen-" + juce::String (juce::roundToInt (GetParam() * 100.0f));
    pixels::save (window, dir.getChildFile (name + ".png"));
    pixels::save (whole, dir.getChildFile (name + "-whole.png"));
    ASSERT_EQ (window.getBounds(), whole.getBounds());
    // JUCE's resize corner draws its translucent lines again, each time its area is painted, over the
    // window's last column, which the plate covers only in part at 125 %: a few pixels there grow
    // brighter. It is JUCE's, so its area is left out; everything of ours must match.
    const auto corner =
        editor.resizableCorner != nullptr ? editor.resizableCorner->getBounds() : juce::Rectangle<int>();
    const auto seen = window.convertedToFormat (juce::Image::ARGB);
    int differing = 0;
    for (int y = 0; y < seen.getHeight(); ++y)
        for (int x = 0; x < seen.getWidth(); ++x)
            differing += ! corner.contains (x, y) &&
                         pixels::distance (seen.getPixelAt (x, y), whole.getPixelAt (x, y)) > 24;
    EXPECT_EQ (differing, 0);
}

INSTANTIATE_TEST_SUITE_P (Zoom, EditorOnScreenWithFocus, testing::Values (0.75f, 1.0f, 1.25f),
                          [] (const testing::TestParamInfo<float>& zoom)
                          { return std::to_string (juce::roundToInt (zoom.param * 100.0f)); });
