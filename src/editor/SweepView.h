#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <functional>

#include "engine/Params.h"

class PhaserProcessor;

// The glass display of the SWEEP panel: the response the phaser has right now, 20 Hz to 20 kHz,
// with the moving notch frequencies marked, a status line and the ducking read-out. Repainted by
// the editor's timer; each paint glides every point half-way to the model's new value.
class SweepView : public juce::Component
{
public:
    explicit SweepView (PhaserProcessor& processor);
    ~SweepView() override;

    void paint (juce::Graphics&) override;

    // Called by the editor's timer: repaints when there is something new to show.
    void refresh();

    static constexpr int numPoints = 240;

    // Plot frequency i: 20 Hz to 20 kHz on a log axis.
    static double frequency (int i) { return i == 0 ? 20.0 : 20.0 * std::pow (1000.0, (double) i / (numPoints - 1)); }

    // The status line and the ducking read-out ("" when there is none to show); with the key on,
    // both say that they follow it.
    static juce::String statusText (int mode, int stages, double rate, int shape, bool key = false);
    static juce::String duckingText (float duckDb, bool key = false);

    PhaserProcessor& processor;
    std::array<float, numPoints> history {};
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
    static juce::Image layer (juce::Rectangle<int> bounds, float scale, bool opaque,
                              const std::function<void (juce::Graphics&)>& paintLayer);

    juce::Image screenLayer, glassLayer;
    float layerScale = 0.0f;

    // What a paint reads from the processor, and what the last paint showed.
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

    Inputs currentInputs() const;
    Inputs drawn {};
    bool settled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepView)
};
