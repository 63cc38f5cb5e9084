#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "editor/UnderGlass.h"
#include "engine/Params.h"

class PhaserProcessor;

// The glass display of the SWEEP panel: the response the phaser has right now, 20 Hz to 20 kHz,
// with the moving notch frequencies marked, a status line and the ducking read-out. The editor's
// timer calls refresh(): each tick glides every point half-way to the model's new value and
// repaints only the parts of the display that changed. A paint draws what the last tick showed.
class SweepView : public juce::Component
{
public:
    explicit SweepView (PhaserProcessor& processor);
    ~SweepView() override;

    void paint (juce::Graphics&) override;

    // Called by the editor's timer: reads the processor, glides, and repaints what moved. False when
    // nothing moves (the glide has arrived and nothing it reads changed).
    bool refresh();

    static constexpr int numPoints = 240;

    // Plot frequency i: 20 Hz to 20 kHz on a log axis.
    static double frequency (int i) { return i == 0 ? 20.0 : 20.0 * std::pow (1000.0, (double) i / (numPoints - 1)); }

    // The status line and the ducking read-out ("" when there is none to show); with the key on,
    // both say that they follow it.
    static juce::String statusText (int mode, int stages, double rate, int shape, bool key = false);
    static juce::String duckingText (float duckDb, bool key = false);

    // The whole display drawn by the renderer in place, as on a display where the view does not fall
    // on whole device pixels; a kept frame shows the same, give or take its curve's antialiasing.
    void paintInPlace (juce::Graphics&);

    PhaserProcessor& processor;
    std::array<float, numPoints> history {};  // the glide, in dB
    bool primed = false;

private:
    struct Plot
    {
        float x0, width, top, height, bottom;
        static Plot of (float w, float h);
        float x (double hz) const;
        float y (float dB) const;
    };

    // The screen under the curve (bezel, glass ground, grid, labels) and the glass over it never
    // change: they are drawn once per size and display scale and blitted on every frame.
    void paintScreen (juce::Graphics&);
    void paintGlass (juce::Graphics&);
    void paintCurve (juce::Graphics&);
    void paintMarks (juce::Graphics&);
    static juce::ColourGradient fillGradient (const Plot&);
    static juce::Image layer (juce::Rectangle<int> bounds, float scale, bool opaque,
                              const std::function<void (juce::Graphics&)>& paintLayer);

    juce::Image screenLayer, glassLayer;
    float layerScale = 0.0f;

    // The display as last painted, kept at the layers' resolution where it lands on whole device
    // pixels.
    juce::Image frame;
    bool onPixelGrid = true;
    bool onDevicePixels (float scale) const;
    void makeLayers (float scale);
    void paintFrame (juce::Rectangle<int> area, const juce::RectangleList<int>& marks);

    // The kept frame is drawn into pixel by pixel: the curve's points on the device, and a clear
    // picture the markers and status line are drawn into before they go under the glass.
    UnderGlass underGlass;
    std::vector<juce::Point<float>> devicePoints;
    juce::Image marksPicture;
    void paintMarksInto (juce::Rectangle<int> pixels);
    juce::RectangleList<int> marksPixels (const Plot&) const;

    // What a tick reads from the processor.
    struct Inputs
    {
        ph::Params params;
        double sampleRate;
        float sweepA, sweepB, weightA, weightB, duckDb;
#if defined(__clang__)
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wfloat-equal"  // exact: whether anything changed at all
#endif
        bool operator== (const Inputs&) const = default;
#if defined(__clang__)
 #pragma clang diagnostic pop
#endif
    };

    // What a paint draws: the curve as last shown, the markers and the texts.
    struct Frame
    {
        std::array<float, numPoints> curveDb {};
        float sweepA = 0.0f, sweepB = 0.0f;
        bool markB = false;
        juce::String status, ducking;
    };

    static juce::Rectangle<float> statusArea (const Plot&);

    Inputs currentInputs() const;
    void glide (const Inputs&);
    Frame nextFrame (bool exact) const;
    void repaintChanges (const Frame& from, const Frame& to);
    void ask (juce::Rectangle<int> area);  // a repaint, remembered for the paint

    // Where two curves differ, as at most maxAreas areas.
    static std::vector<juce::Rectangle<int>> curveChanges (const Plot&,
                                                           const std::array<float, numPoints>& from,
                                                           const std::array<float, numPoints>& to,
                                                           size_t maxAreas);


    Inputs drawn {};  // what the last glide read
    Frame shown;      // what is on screen, or will be once the repaints asked for are done
    bool settled = false;

    // What the ticks since the last paint asked to repaint.
    std::vector<juce::Rectangle<int>> pendingAreas;
    bool paintAll = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepView)
};
