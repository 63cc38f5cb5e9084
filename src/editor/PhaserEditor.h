#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

#include "editor/ChickenLook.h"
#include "editor/LfoLamps.h"
#include "editor/PresetBar.h"
#include "editor/SweepView.h"
#include "processor/PhaserProcessor.h"
#include "ui/Knob.h"
#include "ui/LevelMeter.h"
#include "ui/Segmented.h"
#include "ui/TandemLook.h"

// The plug-in window: a fixed 1372 x 650 rack panel. It owns every control and view, binds the
// controls to the parameters, and every 33 ms pulls what the audio thread publishes into the sweep
// display, the lamps, the meters and the texts of two keys.
class PhaserEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit PhaserEditor (PhaserProcessor& processor);
    ~PhaserEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The lamp position (0..1) for a sweep frequency: 60 Hz to 8 kHz on a log scale.
    static float lampPosition (float sweepHz);

    // A meter's next level for a published peak: up at once, down at 1.2 dB per tick.
    static float meterLevel (float current, float publishedDb);

    static juce::String gainMatchText (bool on, float gainMatchDb);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    PhaserProcessor& phaser;  // the base class keeps it as a plain AudioProcessor
    ui::TandemLook rackLook;
    ChickenLook chickenLook;
    LfoLamps lamps;
    juce::TooltipWindow tooltips { this, 600 };
    juce::ToggleButton compareButton { "COMPARE" };
    juce::ToggleButton gainMatchButton { "GAIN MATCH" };
    ButtonAttachment compareAttachment { phaser.apvts, "compare", compareButton };
    ButtonAttachment gainMatchAttachment { phaser.apvts, "gain_match", gainMatchButton };
    SweepView sweep { phaser };
    ui::Segmented shapeSwitch;
    ui::Knob rateKnob, divKnob, depthKnob, centerKnob;
    juce::ToggleButton syncButton { "TEMPO SYNC" };
    ButtonAttachment syncAttachment { phaser.apvts, "sync", syncButton };
    ui::Segmented stagesSwitch;
    ui::Knob feedbackKnob, spreadKnob, warmthKnob, toneKnob;
    ui::Segmented modeSwitch, directionSwitch;
    ui::Knob stereoKnob, duckKnob, mixKnob, outputKnob;
    ui::LevelMeter meterIn, meterOut;
    ui::Segmented qualitySwitch;  // in the MASTER section's title row
    std::unique_ptr<presets::PresetBar> presetBar;
    juce::Rectangle<int> displayArea;
    std::array<juce::Rectangle<int>, 4> sectionAreas;

    // The rack panel itself: plate, rack ears, title block and section frames.
    void paintPanel (juce::Graphics&);

private:
    std::array<ui::Knob*, 12> knobs();

    juce::Image panel;  // paintPanel's picture at the last display scale
    float panelScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserEditor)
};
