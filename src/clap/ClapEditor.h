#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace clapformat
{
// The plug-in's editor inside a host's X11 window. CLAP speaks of physical pixels: JUCE already
// draws at the display's own scale, so a host's scale (set_scale) is applied as the editor's scale
// factor only beyond that one, as the VST3 wrapper applies its host's. A size the editor takes by
// itself (a zoom step, the corner) is asked of the host; if the host says no, the editor goes back.
class EditorWindow final : public juce::Component
{
public:
    // askHost: the host's answer to a new size, in physical pixels.
    EditorWindow (juce::AudioProcessor&, std::function<bool (uint32_t, uint32_t)> askHost);
    ~EditorWindow() override;

    bool hasEditor() const noexcept { return editor != nullptr; }
    bool isResizable() const;
    double aspectRatio() const;  // width over height the editor keeps, 0 for none

    void setHostScale (double scale);
    void physicalSize (uint32_t& width, uint32_t& height) const;
    void adjust (uint32_t& width, uint32_t& height) const;  // the nearest size the editor takes
    bool setPhysicalSize (uint32_t width, uint32_t height);
    bool embedIn (unsigned long x11Window);

    void paint (juce::Graphics&) override;

private:
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    double platformScale() const;  // what JUCE multiplies by for this window's display
    double pixelScale() const;     // editor pixels to physical ones

    juce::AudioProcessor& processor;
    std::function<bool (uint32_t, uint32_t)> askHost;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double hostScale = 0.0;      // none given
    bool fittingEditor = false;  // the window is sizing the editor, not the editor itself

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};
}  // namespace clapformat
