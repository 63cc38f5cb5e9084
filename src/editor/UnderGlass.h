#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The sweep display's moving parts, drawn straight into its kept frame pixel by pixel. The still
// parts are pictures made once per size with the renderer: the screen seen through the glass, the
// same with the curve's fill over every pixel the fill may reach, the curve's ink seen through the
// glass, and the glass alone. A pixel away from the curve is a copy of one of the first two; a pixel
// near it mixes them by how much of it the fill covers, then mixes in the ink by how much the
// strokes cover it. That is what drawing them under the glass gives: the glass laid over a mix is
// the same mix of the glass laid over each. Anything else that lies under the glass (the markers,
// the status line) is drawn by the renderer into a clear picture and laid under the glass so:
//     X' = (1 - a) X + a glass + (1 - glassAlpha) m,
// for a premultiplied pixel m of alpha a over what shows now, X, and the glass's premultiplied
// colour and alpha at that pixel.
class UnderGlass
{
public:
    // base, filled and ink: RGB, glass: ARGB, all of one size; the frame drawn into is RGB of that size.
    void setLayers (juce::Image base, juce::Image filled, juce::Image ink, juce::Image glass);
    bool hasLayers() const { return base.isValid(); }
    juce::Rectangle<int> bounds() const { return base.getBounds(); }

    // A stroke along the curve in the ink's colour: its half width in pixels and its opacity.
    struct Stroke
    {
        float halfWidth, alpha;
#if defined(__clang__)
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wfloat-equal"  // exact: whether the table must be made again
#endif
        bool operator== (const Stroke&) const = default;
#if defined(__clang__)
 #pragma clang diagnostic pop
#endif
    };

    // The polyline the curve follows, in pixel coordinates, left to right, and its strokes in order.
    // A pixel whose centre is farther from the line than half a stroke's width and half a pixel has
    // none of it; nearer, its share grows over one pixel of distance, as the renderer's edges do.
    // Only the columns in xs are made ready to draw.
    void setCurve (const std::vector<juce::Point<float>>& points, const std::array<Stroke, 2>& strokes,
                   juce::Range<int> xs);

    // Redraws `pixels` of the frame (within the columns made ready): the screen, the fill under the
    // curve and the strokes along it.
    void drawCurve (juce::Image& frame, juce::Rectangle<int> pixels);

    // Lays a premultiplied ARGB picture of `pixels`' size over that part of the frame, under the glass.
    void drawUnderGlass (juce::Image& frame, juce::Rectangle<int> pixels, const juce::Image& picture) const;

private:
    juce::Image base, filled, ink, glass;

    // Per column of the frame: the rows a stroke may reach ([top, bottom)), the first row under the
    // curve (far below where the curve does not span the column) and the segments within reach.
    struct Column
    {
        int top, bottom, fillFrom;
        int firstSegment, lastSegment;
        bool spanned;  // whether the curve crosses the column's centre
    };
    std::vector<Column> columns;

    struct Segment
    {
        juce::Point<float> a, ab;
        float inverseLength2;
    };
    std::vector<Segment> segments;
    std::vector<float> distances;  // squared, down one column

    struct Shares
    {
        juce::uint16 fillBelow, fillAbove, ink;
    };
    static constexpr float lutSteps = 32.0f;
    std::vector<Shares> lut;
    std::array<Stroke, 2> lutStrokes {};
    float reach = 0.5f;
};
