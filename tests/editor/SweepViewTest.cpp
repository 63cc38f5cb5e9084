/*
 * Checks the computed frequency response at points where theory gives the answer, then the view
 * that draws it: its texts, its sweep markers, the gliding curve and the finished pixels. The
 * model tests are pure calculations through model(). The painting tests write the processor's feed
 * and parameters directly, call refresh() to play one timer tick, and render the view to an image;
 * a paint alone goes on showing what the last tick took in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/Accents.h"
#include "editor/SweepView.h"
#include "engine/ResponseModel.h"
#include "support/Harness.h"
#include "support/Pixels.h"
#include "support/SampleRate.h"

namespace
{
// Fills in the arguments most checks do not care about. By default only the first sweep has
// weight, and spread, feedback and mix are plain numbers from 0 to 1, not percentages.
double model (double hz, int mode, int stages, double spread, double feedback, double mix, double centreA = 1000.0,
              double centreB = 3000.0, double weightA = 1.0, double weightB = 0.0)
{
    return ph::responseDb (hz, fs, centreA, centreB, weightA, weightB, mode, stages, spread, feedback, mix);
}
} // namespace

TEST (ResponseModel, DryOrCleanAllPassIsFlat)
{
    // Steps of a factor of 1.3 give 27 frequencies, spaced evenly on a logarithmic scale. An
    // all-pass changes phase but not level, so the wet signal alone is as flat as the dry one.
    for (double hz = 20.0; hz < 20000.0; hz *= 1.3)
    {
        EXPECT_NEAR (model (hz, 0, 8, 0.3, 0.6, 0.0), 0.0, 1e-9) << "mix 0 at " << hz;
        EXPECT_NEAR (model (hz, 0, 8, 0.3, 0.0, 1.0), 0.0, 1e-9) << "an all-pass alone at " << hz;
        EXPECT_NEAR (model (hz, 1, 12, 0.3, 0.0, 1.0), 0.0, 1e-9) << "two in series at " << hz;
    }
}

TEST (ResponseModel, NotchesWhereTheCascadeIsOutOfPhase)
{
    // Four stages at 1 kHz, no spread: -180 degrees (a notch with the dry half) below 1 kHz,
    // -360 (in phase, +3 dB with the loudness normalisation) at 1 kHz.
    const double notch = fs / M_PI * std::atan (std::tan (M_PI * 1000.0 / fs) * std::tan (M_PI / 8.0));
    // Each of the four stages turns the phase by 45 degrees here, 180 in all. That happens where
    // the ratio of the tangents is tan(pi/8), about 0.414, so the notch lies near 414 Hz.
    EXPECT_LT (model (notch, 0, 4, 0.0, 0.0, 0.5), -60.0);
    EXPECT_NEAR (model (1000.0, 0, 4, 0.0, 0.0, 0.5), 10.0 * std::log10 (2.0), 1e-6);

    // Positive feedback deepens the peak, Dual doubles the notches.
    EXPECT_GT (model (1000.0, 0, 4, 0.0, 0.7, 0.5), model (1000.0, 0, 4, 0.0, 0.0, 0.5) + 3.0);
    int dips = 0;
    // The slope starts out negative, so a curve that rises from the very first step would count as
    // a dip.
    double previous = model (20.0, 1, 8, 0.0, 0.0, 0.5, 500.0, 5000.0), slope = -1.0;
    for (double hz = 21.0; hz < 20000.0; hz *= 1.01)
    {
        const double now = model (hz, 1, 8, 0.0, 0.0, 0.5, 500.0, 5000.0);
        // A dip is counted where a falling curve turns upwards. Eight stages turn the phase by up
        // to 8 x 180 = 1440 degrees and so pass 180, 540, 900 and 1260: four notches for each
        // cascade.
        if (slope < 0.0 && now > previous)
            ++dips;
        slope = now - previous;
        previous = now;
    }
    EXPECT_EQ (dips, 4 + 4) << "two cascades of eight stages: four notches each";
}

TEST (SweepView, StatusAndDuckingTexts)
{
    EXPECT_EQ (SweepView::statusText (0, 8, 0.35, 0), "CLASSIC   8 STAGES   0.35 Hz");
    EXPECT_EQ (SweepView::statusText (1, 12, 2.0, 4), "DUAL   12 STAGES   2.0 Hz   FOLLOWING YOUR PLAYING");
    // Barber-pole leaves out the following text even though the last argument is the same 4 that
    // shows it in Dual. The rate has two decimals at 0.1 and one at 2.0.
    EXPECT_EQ (SweepView::statusText (2, 24, 0.1, 4), "BARBER-POLE   24 STAGES   0.10 Hz");
    EXPECT_EQ (SweepView::duckingText (4.5f), "DUCKING -4.5 dB");
    EXPECT_EQ (SweepView::duckingText (0.3f), "");
    EXPECT_EQ (SweepView::statusText (0, 8, 0.35, 4, true),
               "CLASSIC   8 STAGES   0.35 Hz   FOLLOWING THE KEY");
    EXPECT_EQ (SweepView::statusText (2, 8, 0.35, 4, true), "BARBER-POLE   8 STAGES   0.35 Hz");
    EXPECT_EQ (SweepView::duckingText (4.5f, true), "KEY DUCKING -4.5 dB");
    EXPECT_EQ (SweepView::duckingText (0.2f, true), "");
    EXPECT_DOUBLE_EQ (SweepView::frequency (0), 20.0);
    // The curve has 240 points, 0 to 239, with its ends at exactly 20 Hz and 20 kHz.
    EXPECT_NEAR (SweepView::frequency (239), 20000.0, 1e-9);
}

class SweepViewPaint : public testing::Test
{
protected:
    PhaserProcessor processor;
    SweepView view { processor };

    // markerPixel() has this width written into it; the two must change together.
    void SetUp() override { view.setSize (1232, 170); }

    // The marker of a frequency sits at the top of the plot.
    juce::Colour markerPixel (const juce::Image& image, float hz)
    {
        const float plotW = 1232.0f - 32.0f;
        // A logarithmic axis over a factor of 1000, with 16 pixels free on either side. 300 Hz
        // gives 16 + 1200 x 0.392, so column 486; 5000 Hz gives column 975.
        const float x = 16.0f + plotW * std::log (hz / 20.0f) / std::log (1000.0f);
        return image.getPixelAt ((int) x, 38);
    }
};

TEST_F (SweepViewPaint, MarksTheSecondSweepOnlyOutsideClassic)
{
    processor.feed().sweepHzA = 300.0f;
    processor.feed().sweepHzB = 5000.0f;

    const auto classic = pixels::render (view);
    harness::set (processor, "mode", 1.0f);
    // Without this tick the paint would still show Classic, as the view takes in a new mode on
    // refresh() only.
    view.refresh();
    const auto dual = pixels::render (view);

    EXPECT_LT (pixels::distance (markerPixel (classic, 300.0f).withAlpha ((juce::uint8) 255), kMotion), 70);
    EXPECT_GT (pixels::distance (markerPixel (classic, 5000.0f), kMode), 90);
    EXPECT_LT (pixels::distance (markerPixel (dual, 5000.0f).withAlpha ((juce::uint8) 255), kMode), 70);
}

TEST_F (SweepViewPaint, GlidesHalfWayEachTickAndFlattensWhenFullyDucked)
{
    // Until it is primed the view has no curve to glide from, so the first paint takes the model's
    // values directly.
    EXPECT_FALSE (view.primed);
    const auto first = pixels::render (view);
    ASSERT_TRUE (view.primed);

    const auto params = ph::Params (processor.parameters.snapshot(), 120.0);
    for (int i : { 0, 100, 239 })
        EXPECT_NEAR (view.history[(size_t) i],
                     (float) ph::responseDb (SweepView::frequency (i), 48000.0, 500.0, 500.0, 1.0, 0.0, params.mode, params.stages,
                                             params.spread, params.feedback, params.mix),
                     1e-4f)
            << "the first paint draws the model as it is";

    const auto before = view.history;
    processor.feed().duckDb = 100.0f;  // the wet path fully pulled back: the model is flat at 0 dB
    EXPECT_EQ (pixels::countDiffering (pixels::render (view), first), 0)
        << "a paint draws what the last tick showed";
    view.refresh();
    // The target is 0 dB, so one tick must leave exactly half of each earlier value.
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR (view.history[i], 0.5f * before[i], 1e-4f) << "half-way towards 0 dB at " << i;

    // With the tick above that makes 31 halvings, which leave less than a billionth of the
    // starting value.
    for (int n = 0; n < 30; ++n)
        view.refresh();
    for (float v : view.history)
        ASSERT_NEAR (v, 0.0f, 1e-3f);
}

TEST_F (SweepViewPaint, ShowsTheStatusAndDuckingReadOut)
{
    // Rendering onto black makes the count a measure of how much text lies in the strip from y =
    // 14 to 30.
    auto brightInStatus = [] (const juce::Image& image, int x0, int x1) {
        return pixels::countDiffering (image, { x0, 14, x1 - x0, 16 }, juce::Colours::black, 60);
    };

    const auto plain = pixels::render (view, 1.0f, juce::Colours::black);
    processor.feed().duckDb = 6.0f;
    view.refresh();
    const auto ducking = pixels::render (view, 1.0f, juce::Colours::black);

    EXPECT_GT (brightInStatus (plain, 16, 300), 50) << "the status line on the left";
    EXPECT_EQ (brightInStatus (plain, 1000, 1216), 0);
    EXPECT_GT (brightInStatus (ducking, 1000, 1216), 50) << "DUCKING -6.0 dB on the right";

    // A loud key over a silent input: the read-out shows the ducking the key makes.
    ASSERT_TRUE (harness::setKeyLayout (processor, 2, 2));
    harness::set (processor, "key", 1.0f);
    harness::set (processor, "duck", 100.0f);
    processor.prepareToPlay (48000.0, 512);
    // Channels 0 and 1 are the silent input, 2 and 3 the key: a square wave of 0.5 that changes
    // sign every 64 samples, for one second. Ducking can therefore come only from the key, and it
    // replaces the 6 dB written by hand above.
    auto buffer = harness::makeBuffer (
        4, 48000, [] (int ch, int i) { return ch < 2 ? 0.0f : ((i / 64) % 2 == 0 ? 0.5f : -0.5f); });
    harness::process (processor, buffer, 512);
    EXPECT_NEAR (processor.feed().duckDb.load(), 20.0f, 0.1f);
    view.refresh();
    const auto keyed = pixels::render (view, 1.0f, juce::Colours::black);
    EXPECT_GT (brightInStatus (keyed, 1000, 1216), brightInStatus (ducking, 1000, 1216))
        << "KEY DUCKING -20.0 dB, longer";
}

// The kept frame is drawn pixel by pixel; it must look like the renderer's own drawing of the same
// display: the same pixels away from the curve, and along it no more than its antialiasing apart.
TEST_F (SweepViewPaint, TheKeptFrameLooksLikeTheRenderersOwnDrawing)
{
    harness::set (processor, "mode", 1.0f);
    harness::set (processor, "stages", 3.0f);  // 12
    harness::set (processor, "feedback", 70.0f);
    processor.feed().sweepHzA = 400.0f;
    processor.feed().sweepHzB = 4000.0f;
    processor.feed().duckDb = 6.0f;
    view.refresh();

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        const auto kept = pixels::render (view, scale, juce::Colours::black);
        juce::Image inPlace (juce::Image::ARGB, kept.getWidth(), kept.getHeight(), true);
        {
            // The inner scope ends the drawing context before the pixels are read back.
            juce::Graphics g (inPlace);
            g.fillAll (juce::Colours::black);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paintInPlace (g);
        }
        int worst = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                worst = std::max (worst, pixels::distance (kept.getPixelAt (x, y), inPlace.getPixelAt (x, y)));
        const int area = kept.getWidth() * kept.getHeight();
        // At 1x the image has 209,440 pixels, so about 4,188 may differ slightly, but no more than
        // 60 clearly.
        EXPECT_LT (pixels::countDiffering (kept, inPlace, 2), area / 50) << "at " << scale << "x: only along the curve";
        EXPECT_LE (pixels::countDiffering (kept, inPlace, 24), 60) << "at " << scale << "x: antialiasing, not shape";
        EXPECT_LT (worst, 100) << "at " << scale << "x";
        // Pictures are kept from the finest scale only, for comparing the two drawings by eye.
        if (juce::exactlyEqual (scale, 2.0f))
        {
            const juce::File dir (TAVRO_PICTURES_DIR);
            pixels::save (kept, dir.getChildFile ("sweep-kept-2x.png"));
            pixels::save (inPlace, dir.getChildFile ("sweep-in-place-2x.png"));
        }
    }
}
