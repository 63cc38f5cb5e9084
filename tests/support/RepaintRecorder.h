#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Collects the areas a top-level component and its children ask to repaint, in its coordinates, as
// its window would receive them. Set it with setCachedComponentImage (the component owns it); the
// component still paints itself as usual when asked to paint whole.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.push_back (area);
        return true;
    }
    void releaseResources() override {}

    // What was asked, as the region a window repaints (overlaps once).
    juce::RectangleList<int> region() const
    {
        juce::RectangleList<int> list;
        for (const auto& r : asked)
            list.add (r);
        return list;
    }

    static juce::int64 area (const juce::RectangleList<int>& region)
    {
        juce::int64 total = 0;
        for (const auto& r : region)
            total += (juce::int64) r.getWidth() * r.getHeight();
        return total;
    }

    juce::Component& component;
    std::vector<juce::Rectangle<int>> asked;
};
