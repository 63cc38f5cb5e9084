#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Rendering components and reading what a person would see.
namespace pixels
{

// The component painted (with its children) into an image, at a scale.
inline juce::Image render (juce::Component& c, float scale = 1.0f, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

// Channel-wise distance between two colours, alpha included.
inline int distance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

// src drawn with its alpha over an opaque dst.
inline juce::Colour over (juce::Colour src, juce::Colour dst) { return dst.overlaidWith (src); }

// Pixels in a region that differ from a colour by more than a tolerance.
inline int countDiffering (const juce::Image& image, juce::Rectangle<int> area, juce::Colour from, int tolerance = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), from) > tolerance;
    return n;
}

// Pixels at which two images of the same size differ by more than a tolerance.
inline int countDiffering (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += distance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance;
    return n;
}

inline float brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / (3.0f * 255.0f); }

inline void save (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);
}

} // namespace pixels
