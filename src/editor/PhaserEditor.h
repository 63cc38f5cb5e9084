#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

#include "editor/Accents.h"
#include "editor/ChickenLook.h"
#include "editor/FocusRing.h"
#include "editor/LfoLamps.h"
#include "editor/PresetBar.h"
#include "editor/SweepView.h"
#include "editor/ZoomKey.h"
#include "processor/PhaserProcessor.h"
#include "ui/Key.h"
#include "ui/Knob.h"
#include "ui/LevelMeter.h"
#include "ui/Segmented.h"
#include "ui/TandemLook.h"

// The plug-in window: a 1372 x 650 rack panel shown at a zoom of 75 % to 200 %. It owns every
// control and view, binds the controls to the parameters, and every 33 ms while it is showing pulls
// what the audio thread publishes into the sweep display, the lamps, the meters and the texts of two
// keys; each repaints only what changed.
//
// The controls live on `plate`, always laid out at 1372 x 650; the zoom is the plate's transform and
// nothing else, so hit-testing, tooltips, menus and accessibility bounds follow it by themselves.
// Cached pictures (the panel, the sweep's layers) are drawn at the scale they are shown at.
class PhaserEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit PhaserEditor (PhaserProcessor& processor);
    ~PhaserEditor() override;

    static constexpr int logicalWidth = 1372, logicalHeight = 650;
    static constexpr float zoomChoices[] = { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    // The instance's zoom, kept in its saved state next to the parameters.
    static inline const juce::Identifier zoomProperty { "zoom" };

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The tick rests while nothing on the panel moves; this starts it again (if the panel shows).
    void wake();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; every other key goes on to the host.
    bool keyPressed (const juce::KeyPress&) override;

    // The zoom as a user sets it: the window's size, the instance's state and the user's default.
    void setZoom (float zoom);
    float getZoom() const { return zoom; }

    // The menu the plate's right-click and the zoom key open: IDs are the percentages.
    juce::PopupMenu zoomMenu() const;
    void showZoomMenu (juce::Component* target);
    void zoomChosen (int result);

    // The lamp position (0..1) for a sweep frequency: 60 Hz to 8 kHz on a log scale.
    static float lampPosition (float sweepHz);

    // A meter's next level for a published peak: up at once, down at 1.2 dB per tick.
    static float meterLevel (float current, float publishedDb);

    static juce::String gainMatchText (bool on, float gainMatchDb);

    PhaserProcessor& phaser;  // the base class keeps it as a plain AudioProcessor

    // The panel every control sits on, at its logical size under the zoom's transform.
    class Plate : public juce::Component
    {
    public:
        explicit Plate (PhaserEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintPlate (g); }
        void resized() override { editor.layOut(); }
        void mouseDown (const juce::MouseEvent&) override;
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
        std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;

    private:
        PhaserEditor& editor;
    };

    Plate plate { *this };
    ui::TandemLook rackLook;
    ChickenLook chickenLook;
    LfoLamps lamps;
    // The tooltip window polls the mouse, and makes the desktop poll it, several times a second: it
    // exists only while the mouse is over the panel.
    std::unique_ptr<juce::TooltipWindow> tooltips;
    juce::ToggleButton compareButton { captionOf (params::compare) };
    juce::ToggleButton gainMatchButton { captionOf (params::gainMatch) };
    juce::ButtonParameterAttachment compareAttachment { phaser.parameters[params::compare], compareButton };
    juce::ButtonParameterAttachment gainMatchAttachment { phaser.parameters[params::gainMatch], gainMatchButton };
    SweepView sweep { phaser };
    ui::Segmented shapeSwitch;
    ui::Knob rateKnob, divKnob, depthKnob, centerKnob;
    juce::ToggleButton syncButton { captionOf (params::sync) };
    juce::ButtonParameterAttachment syncAttachment { phaser.parameters[params::sync], syncButton };
    ui::Segmented stagesSwitch;
    ui::Knob feedbackKnob, spreadKnob, warmthKnob, toneKnob;
    ui::Segmented modeSwitch, directionSwitch;
    ui::Knob stereoKnob, duckKnob, mixKnob, outputKnob;
    ui::LevelMeter meterIn, meterOut;
    ui::Segmented qualitySwitch;  // in the MASTER section's title row
    juce::ToggleButton keyButton { captionOf (params::key) };  // in the MOTION section's title row, over ENV
    juce::ButtonParameterAttachment keyAttachment { phaser.parameters[params::key], keyButton };
    std::unique_ptr<presets::PresetBar> presetBar;
    ZoomKey zoomKey;
    ui::Key undoKey, redoKey;  // at the right of the SWEEP title, with the A/B keys
    ui::Key slotKey, copyKey;
    FocusRing focusRing { plate, kAccent };
    juce::Rectangle<int> displayArea;
    std::array<juce::Rectangle<int>, 4> sectionAreas;

    // The rack panel itself: plate, rack ears, title block and section frames.
    void paintPanel (juce::Graphics&);

private:
    // A key's or a switch's caption as the panel prints it.
    static juce::String captionOf (params::Index index) { return juce::String (params::caption (index)).toUpperCase(); }

    std::array<ui::Knob*, 12> knobs();
    void layOut();
    void paintPlate (juce::Graphics&);
    float initialZoom() const;

    // The timer runs while the panel is on a screen and visible, and not otherwise: a closed or
    // hidden window costs nothing.
    struct ShowingWatcher final : juce::ComponentMovementWatcher
    {
        explicit ShowingWatcher (PhaserEditor& e)
            : juce::ComponentMovementWatcher (&e)
            , editor (e)
        {
        }
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { editor.followShowing(); }
        void componentVisibilityChanged() override { editor.followShowing(); }
        PhaserEditor& editor;
    };
    void followShowing();
    ShowingWatcher showingWatcher { *this };

    // While nothing on the panel moves (no block played, no parameter changed, the display, lamps
    // and meters at rest) for half a second, the tick rests; the processor wakes it when a block
    // plays or a parameter changes, and the panel's own keys wake it.
    struct ParameterWatch final : juce::AudioProcessorParameter::Listener
    {
        explicit ParameterWatch (Feed& f) : feed (f) {}
        void parameterValueChanged (int, float) override
        {
            touched.store (true);
            feed.wake();
        }
        void parameterGestureChanged (int, bool) override {}
        Feed& feed;
        std::atomic<bool> touched { false };
    };
    ParameterWatch parameterWatch { phaser.feed() };
    static constexpr int quietTicksBeforeRest = 15;
    int quietTicks = 0;
    juce::uint32 blocksSeen = 0;
    void restIfQuiet (bool moved);


    juce::Image panel;  // paintPanel's picture at the last display scale
    float panelScale = 0.0f;
    float zoom = 1.0f;
    bool opened = false;        // the first size is where the editor opens, not a choice to remember
    bool settingsDue = false;   // a new zoom for the settings file, written once the mouse lets go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaserEditor)
};
