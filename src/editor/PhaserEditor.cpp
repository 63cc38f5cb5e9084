#include "editor/PhaserEditor.h"

#include "TavroArt.h"
#include "editor/Accents.h"
#include "editor/ReadingOrder.h"
#include "editor/UserSettings.h"
#include "parameters/ValueText.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

namespace
{
// A switch bound to a choice, its keys captioned as the table says (made in place).
ui::Segmented switchFor (PhaserProcessor& p, params::Index index, juce::Colour accent)
{
    return ui::Segmented (p.parameters[index], params::captions (index), accent);
}

// A knob bound to a number, captioned as the table says; a range around zero turns both ways.
ui::Knob knobFor (PhaserProcessor& p, params::Index index, juce::Colour colour)
{
    return ui::Knob (&p.parameters[index], params::caption (index), colour, params::row (index).min < 0.0f);
}

// The copy key says which way it copies: from the slot being edited onto the other.
juce::String copyCaption (int active)
{
    return juce::String (active == 0 ? "A" : "B") + juce::String::fromUTF8 (" \xe2\x86\x92 ") +
           (active == 0 ? "B" : "A");
}
} // namespace

PhaserEditor::PhaserEditor (PhaserProcessor& p)
    : juce::AudioProcessorEditor (p)
    , phaser (p)
    , shapeSwitch (switchFor (p, params::shape, kMotion))
    , rateKnob (knobFor (p, params::rate, kMotion))
    , divKnob (knobFor (p, params::div, kMotion))
    , depthKnob (knobFor (p, params::depth, kMotion))
    , centerKnob (knobFor (p, params::center, kMotion))
    , stagesSwitch (switchFor (p, params::stages, kChar))
    , feedbackKnob (knobFor (p, params::feedback, kChar))
    , spreadKnob (knobFor (p, params::spread, kChar))
    , warmthKnob (knobFor (p, params::warmth, kChar))
    , toneKnob (knobFor (p, params::tone, kChar))
    , modeSwitch (switchFor (p, params::mode, kMode))
    , directionSwitch (switchFor (p, params::direction, kMode))
    , stereoKnob (knobFor (p, params::stereo, kMode))
    , duckKnob (knobFor (p, params::duck, ui::colours::master))
    , mixKnob (knobFor (p, params::mix, ui::colours::master))
    , outputKnob (knobFor (p, params::output, ui::colours::master))
    , qualitySwitch (switchFor (p, params::quality, ui::colours::master))
    , undoKey ("Undo", { "UNDO" }, kAccent)
    , redoKey ("Redo", { "REDO" }, kAccent)
    , slotKey ("A/B", { "A", "B" }, kAccent)
    , copyKey ("Copy A to B", { copyCaption (0) }, kAccent)
{
    meterIn.label = "IN";
    meterOut.label = "OUT";

    // The shared skin: the violet plate with its inks and the editor's accents.
    auto& skin = skinStore();
    skin.plate = true;
    skin.lightPlate = false;
    skin.ink = juce::Colour (0xFFF4ECFFu);
    skin.inkDim = juce::Colour (0xFFCBBDE6u);
    skin.accent = kAccent;
    skin.lamp = kLamp;
    skin.pointer = juce::Colour (0xFFF2EDE2u);
    skin.plateImage = {};

    chickenLook.knobImage = juce::ImageCache::getFromMemory (TavroArt::phaser_chicken_png, TavroArt::phaser_chicken_pngSize);

    setLookAndFeel (&rackLook);
    for (auto* knob : knobs())
        knob->slider.setLookAndFeel (&chickenLook);

    addAndMakeVisible (plate);
    addMouseListener (this, true);  // to hear the mouse enter and leave over any control
    plate.setOpaque (true);
    plate.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    plate.addAndMakeVisible (lamps);

    presetBar = std::make_unique<presets::PresetBar> (phaser.bank, phaser.session, kAccent);
    plate.addAndMakeVisible (*presetBar);
    plate.addAndMakeVisible (zoomKey);
    zoomKey.onOpen = [this] { showZoomMenu (&zoomKey); };

    // Undo, redo and A/B act on the instance's session; the keys only ask it.
    // A copy changes no parameter: each key wakes the tick itself.
    auto sessionKey = [this] (void (EditSession::*action)()) {
        return [this, action] {
            (phaser.session.*action)();
            wake();
        };
    };
    undoKey.onPress = sessionKey (&EditSession::undo);
    redoKey.onPress = sessionKey (&EditSession::redo);
    undoKey.available = [this] { return phaser.session.canUndo(); };
    redoKey.available = [this] { return phaser.session.canRedo(); };
    slotKey.onPress = sessionKey (&EditSession::switchSlots);
    copyKey.onPress = sessionKey (&EditSession::copyToOther);
    undoKey.setTooltip ("Undo the last change made in the panel (Ctrl+Z)");
    redoKey.setTooltip ("Redo what was undone (Ctrl+Shift+Z or Ctrl+Y)");
    slotKey.setTooltip ("Two settings to compare: switch between A and B (Return when it has the focus)");
    copyKey.setTooltip (
        "Copy the settings you are editing onto the other slot (Return when it has the focus)");
    for (auto* key : { &undoKey, &redoKey, &slotKey, &copyKey })
        plate.addAndMakeVisible (key);

    // A wheel or arrow-key move of a knob is a nudge: those close together are one undo step.
    for (auto* knob : knobs())
        knob->slider.onNudge = [this] (bool starting) { phaser.session.nudging (starting); };

    compareButton.setColour (juce::ToggleButton::tickColourId, ui::colours::compare);
    gainMatchButton.setColour (juce::ToggleButton::tickColourId, ui::colours::master);
    syncButton.setColour (juce::ToggleButton::tickColourId, kMotion);
    keyButton.setColour (juce::ToggleButton::tickColourId, kMotion);

    compareButton.setTooltip ("Hear the untouched signal");
    gainMatchButton.setTooltip ("Keep the output as loud as the input");
    rateKnob.slider.setTooltip ("How fast the sweep moves");
    divKnob.slider.setTooltip ("Sweep length in note values, locked to the song");
    depthKnob.slider.setTooltip ("How far the notches travel");
    centerKnob.slider.setTooltip ("The middle of the sweep: low for a deep throb, high for a bright swish");
    syncButton.setTooltip ("Lock the sweep to the song tempo and position");
    feedbackKnob.slider.setTooltip ("Resonance. Positive and negative give two different vowel-like colours");
    spreadKnob.slider.setTooltip ("Fans the stages apart for more, wider notches");
    warmthKnob.slider.setTooltip ("Analog-style saturation in the stages and feedback loop");
    toneKnob.slider.setTooltip ("Darkens or thins the phased sound");
    stereoKnob.slider.setTooltip ("Offsets the right channel's sweep for width (180 = opposite)");
    duckKnob.slider.setTooltip ("Pulls the effect back while you play, so it blooms in the gaps");
    mixKnob.slider.setTooltip ("50% gives the classic deep notches; 100% is pure vibrato");
    qualitySwitch.setTooltip (
        "Oversampling: 2x and 4x keep the saturation free of aliasing, for more CPU and a little latency");
    keyButton.setTooltip (
        "The ENV shape and the ducking follow the key input (a side chain your host routes here) "
        "instead of this track");
    keyButton.setTitle (params::row (params::key).name);

    for (auto* child : std::initializer_list<juce::Component*> {
             &compareButton, &gainMatchButton, &sweep, &shapeSwitch, &rateKnob, &divKnob, &depthKnob, &centerKnob,
             &syncButton, &stagesSwitch, &feedbackKnob, &spreadKnob, &warmthKnob, &toneKnob, &modeSwitch,
             &directionSwitch, &stereoKnob, &duckKnob, &mixKnob, &outputKnob, &meterIn, &meterOut })
        plate.addAndMakeVisible (child);
    plate.addAndMakeVisible (qualitySwitch);
    plate.addAndMakeVisible (keyButton);
    plate.addAndMakeVisible (focusRing);  // over every control

    setOpaque (true);  // the panel covers every pixel: nothing behind it needs drawing
    plate.setSize (logicalWidth, logicalHeight);

    // A corner resizer and host resizing, keeping the panel's proportions within 75 % and 200 %.
    setResizable (true, true);
    setResizeLimits (juce::roundToInt (logicalWidth * UserSettings::minZoom), juce::roundToInt (logicalHeight * UserSettings::minZoom),
                     juce::roundToInt (logicalWidth * UserSettings::maxZoom), juce::roundToInt (logicalHeight * UserSettings::maxZoom));
    getConstrainer()->setFixedAspectRatio ((double) logicalWidth / logicalHeight);

    zoom = initialZoom();
    zoomKey.setZoom (zoom);
    setSize (juce::roundToInt (logicalWidth * zoom), juce::roundToInt (logicalHeight * zoom));
    opened = true;

    for (auto* parameter : phaser.getParameters())
        parameter->addListener (&parameterWatch);
    phaser.feed().onWake = [this] { wake(); };

    timerCallback();  // the first frame already shows the right knob, alphas and texts
    followShowing();
}

void PhaserEditor::wake()
{
    quietTicks = 0;
    followShowing();
}

void PhaserEditor::restIfQuiet (bool moved)
{
    if (moved || ! isTimerRunning())
    {
        quietTicks = 0;
        return;
    }
    if (++quietTicks < quietTicksBeforeRest)
        return;

    auto& feed = phaser.feed();
    feed.resting.store (true);
    // A block or a change that came between this tick's look and the flag keeps it awake.
    if (feed.blocksDone.load() != blocksSeen || parameterWatch.touched.load())
    {
        feed.resting.store (false);
        quietTicks = 0;
        return;
    }
    stopTimer();
}

void PhaserEditor::followShowing()
{
    if (! isShowing())
        stopTimer();
    else if (! isTimerRunning())
    {
        timerCallback();  // what changed while hidden shows at once
        startTimer (33);
    }
}

float PhaserEditor::initialZoom() const
{
    // This instance's own zoom; a project saved before zoom was kept opens at 100 %, a new instance
    // at the user's default.
    const auto saved = phaser.parameters.property (zoomProperty);
    if (! saved.isVoid())
        return UserSettings::parseZoom (saved.toString());
    return phaser.stateRestored.load() ? 1.0f : UserSettings().zoom();
}

void PhaserEditor::setZoom (float newZoom)
{
    newZoom = UserSettings::clampZoom (newZoom);
    setSize (juce::roundToInt (logicalWidth * newZoom), juce::roundToInt (logicalHeight * newZoom));
    zoom = newZoom;  // exactly the chosen step, whatever the rounding of the size
    zoomKey.setZoom (zoom);
}

juce::PopupMenu PhaserEditor::zoomMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("ZOOM");
    for (const float z : zoomChoices)
    {
        const int percent = juce::roundToInt (z * 100.0f);
        menu.addItem (percent, juce::String (percent) + " %", true, juce::roundToInt (zoom * 100.0f) == percent);
    }
    return menu;
}

void PhaserEditor::showZoomMenu (juce::Component* target)
{
    // From the zoom key the menu hangs under it; from the plate it opens at the mouse.
    auto menu = zoomMenu();
    menu.setLookAndFeel (&rackLook);
    const auto options = target != nullptr ? juce::PopupMenu::Options().withTargetComponent (target)
                                           : juce::PopupMenu::Options().withMousePosition();
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<PhaserEditor> (this)] (int result) {
        if (safe != nullptr)
            safe->zoomChosen (result);
    });
}

void PhaserEditor::zoomChosen (int result)
{
    if (result > 0)
        setZoom ((float) result / 100.0f);
}

bool PhaserEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z', y = code == 'Y' || code == 'y';
    if (z && ! mods.isShiftDown())
        phaser.session.undo();
    else if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        phaser.session.redo();
    else
        return false;
    wake();
    return true;
}

void PhaserEditor::mouseEnter (const juce::MouseEvent&)
{
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (this, 600);
}

void PhaserEditor::mouseExit (const juce::MouseEvent&)
{
    // Leaving one control for another is no exit from the panel.
    if (! isMouseOver (true))
        tooltips.reset();
}

void PhaserEditor::Plate::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        editor.showZoomMenu (nullptr);
}

std::unique_ptr<juce::ComponentTraverser> PhaserEditor::Plate::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrder> (*this);
}

std::unique_ptr<juce::ComponentTraverser> PhaserEditor::Plate::createFocusTraverser()
{
    return std::make_unique<ReadingOrder> (*this);
}

PhaserEditor::~PhaserEditor()
{
    if (settingsDue)
        UserSettings().setZoom (zoom);
    juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    phaser.feed().onWake = nullptr;
    phaser.feed().resting.store (false);
    for (auto* parameter : phaser.getParameters())
        parameter->removeListener (&parameterWatch);
    for (auto* knob : knobs())
        knob->slider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

std::array<ui::Knob*, 12> PhaserEditor::knobs()
{
    return { &rateKnob,   &divKnob,  &depthKnob,  &centerKnob, &feedbackKnob, &spreadKnob,
             &warmthKnob, &toneKnob, &stereoKnob, &duckKnob,   &mixKnob,      &outputKnob };
}

//==============================================================================
void PhaserEditor::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // However the size came (a zoom step, the corner, the host), the plate fills the window.
    const float sx = (float) getWidth() / logicalWidth, sy = (float) getHeight() / logicalHeight;
    plate.setTransform (juce::AffineTransform::scale (sx, sy));

    zoom = UserSettings::clampZoom (sx);
    zoomKey.setZoom (zoom);

    if (opened)
    {
        phaser.parameters.setProperty (zoomProperty, zoom);
        settingsDue = true;
        wake();
    }
}

void PhaserEditor::layOut()
{
    using juce::Rectangle;
    const int W = logicalWidth, H = logicalHeight;

    focusRing.setBounds (0, 0, W, H);
    lamps.setBounds (396, 14, 200, 44);
    zoomKey.setBounds (616, 25, 70, 22);

    // Header: from the right, gain match, compare, the preset bar.
    Rectangle<int> strip (66, 8, W - 132, 60);
    gainMatchButton.setBounds (strip.removeFromRight (170).withSizeKeepingCentre (170, 30));
    strip.removeFromRight (8);
    compareButton.setBounds (strip.removeFromRight (160).withSizeKeepingCentre (160, 30));
    strip.removeFromRight (16);
    presetBar->setBounds (strip.removeFromRight (250).withSizeKeepingCentre (250, 38));

    // Body: the SWEEP display above a row of four sections.
    Rectangle<int> body (56, 74, W - 112, H - 18 - 74);
    displayArea = body.removeFromTop (226);
    sweep.setBounds (displayArea.withTrimmedLeft (14).withTrimmedRight (14).withTrimmedTop (44).withTrimmedBottom (12));

    body.removeFromTop (12);
    const int widths[] = { 330, 372, 210 };
    for (int i = 0; i < 3; ++i)
    {
        sectionAreas[(size_t) i] = body.removeFromLeft (widths[i]);
        body.removeFromLeft (12);
    }
    sectionAreas[3] = body;

    auto controls = [] (Rectangle<int> section) {
        return section.withTrimmedLeft (12).withTrimmedRight (12).withTrimmedTop (46).withTrimmedBottom (12);
    };

    // MOTION: shape keys, three knob columns (rate and div share the first), the sync key.
    auto motion = controls (sectionAreas[0]);
    shapeSwitch.setBounds (motion.removeFromTop (28));
    motion.removeFromTop (6);
    syncButton.setBounds (motion.removeFromBottom (30).reduced (40, 0));
    motion.removeFromBottom (4);
    const int third = motion.getWidth() / 3;
    const auto first = motion.removeFromLeft (third);
    rateKnob.setBounds (first);
    divKnob.setBounds (first);
    depthKnob.setBounds (motion.removeFromLeft (third));
    centerKnob.setBounds (motion);

    // CHARACTER: stage keys over a row of four knobs, centred vertically.
    auto character = controls (sectionAreas[1]);
    stagesSwitch.setBounds (character.removeFromTop (28));
    character.removeFromTop (6);
    const int rowHeight = std::min (140, character.getHeight());
    auto row = character.withTrimmedTop ((character.getHeight() - rowHeight) / 2).withHeight (rowHeight);
    const int quarter = character.getWidth() / 4;
    feedbackKnob.setBounds (row.removeFromLeft (quarter));
    spreadKnob.setBounds (row.removeFromLeft (quarter));
    warmthKnob.setBounds (row.removeFromLeft (quarter));
    toneKnob.setBounds (row);

    // MODE: mode keys, the stereo knob, the barber-pole direction keys.
    auto mode = controls (sectionAreas[2]);
    modeSwitch.setBounds (mode.removeFromTop (28));
    mode.removeFromTop (6);
    directionSwitch.setBounds (mode.removeFromBottom (28).reduced (20, 0));
    mode.removeFromBottom (4);
    stereoKnob.setBounds (mode.withSizeKeepingCentre (std::min (120, mode.getWidth()), mode.getHeight()));

    // MASTER: two meters over duck, mix and output.
    auto master = controls (sectionAreas[3]);
    meterIn.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (3);
    meterOut.setBounds (master.removeFromTop (16).reduced (2, 0));
    master.removeFromTop (8);
    const int masterThird = master.getWidth() / 3;
    duckKnob.setBounds (master.removeFromLeft (masterThird));
    mixKnob.setBounds (master.removeFromLeft (masterThird));
    outputKnob.setBounds (master);

    // Quality keys at the right of the MASTER title, and the key input's key at the right of the
    // MOTION title, over the ENV shape: clear of everything tabled above.
    qualitySwitch.setBounds (sectionAreas[3].getRight() - 12 - 150, sectionAreas[3].getY() + 9, 150, 28);
    keyButton.setBounds (sectionAreas[0].getRight() - 12 - 76, sectionAreas[0].getY() + 9, 76, 28);

    // Undo, redo and A/B at the right of the SWEEP title, above the display, likewise.
    auto keys = Rectangle<int> (displayArea.getX(), displayArea.getY() + 9, displayArea.getWidth() - 14, 28);
    copyKey.setBounds (keys.removeFromRight (72));
    keys.removeFromRight (6);
    slotKey.setBounds (keys.removeFromRight (84));
    keys.removeFromRight (20);
    redoKey.setBounds (keys.removeFromRight (64));
    keys.removeFromRight (4);
    undoKey.setBounds (keys.removeFromRight (64));
}

//==============================================================================
float PhaserEditor::lampPosition (float sweepHz)
{
    if (! (sweepHz >= 20.0f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, std::log (std::min (sweepHz, 20000.0f) / 60.0f) / 4.8928523f);
}

float PhaserEditor::meterLevel (float current, float publishedDb)
{
    const float target = juce::jlimit (-60.0f, 6.0f, publishedDb);
    // Falls towards a lower target but never below it: a steady level reads steady.
    return current < target ? target : std::max (current - 1.2f, target);
}

juce::String PhaserEditor::gainMatchText (bool on, float gainMatchDb)
{
    if (! on)
        return captionOf (params::gainMatch);
    return "MATCH " + juce::String (gainMatchDb >= 0.0f ? "+" : "") + juce::String ((double) gainMatchDb, 1) + " dB";
}

void PhaserEditor::timerCallback()
{
    // Taken off the desktop, which its watcher does not hear of: putting it back starts it again.
    if (isTimerRunning() && getPeer() == nullptr)
    {
        stopTimer();
        return;
    }

    // A new zoom becomes the user's default once the corner is let go, not on every step of a drag.
    if (settingsDue && ! juce::Desktop::getInstance().getMainMouseSource().isDragging())
    {
        settingsDue = false;
        UserSettings().setZoom (zoom);
    }

    // What may move: anything played or changed since the last tick, the display's glide, the
    // lamps' and the meters' fall.
    const auto& feed = phaser.feed();
    const auto blocks = feed.blocksDone.load();
    bool moved = parameterWatch.touched.exchange (false) || blocks != blocksSeen || settingsDue;
    blocksSeen = blocks;

    moved |= sweep.refresh();

    const float lampTarget = lampPosition (feed.sweepHzA.load());
    moved |= std::abs (lampTarget - lamps.smoothed) > 1e-4f;
    lamps.smoothed += (lampTarget - lamps.smoothed) * 0.5f;
    if (std::abs (lamps.smoothed - lamps.shown) > 0.004f)
        lamps.show (lamps.smoothed);

    for (auto [meter, published] : { std::pair (&meterIn, &feed.inputDb), std::pair (&meterOut, &feed.outputDb) })
    {
        const float level = meterLevel (meter->levelDb, published->load());
        moved |= ! juce::exactlyEqual (level, meter->levelDb);
        meter->setLevel (level);
    }

    const bool synced = syncButton.getToggleState();
    rateKnob.setVisible (! synced);
    divKnob.setVisible (synced);

    // The barber-pole direction only matters in Barber mode, the LFO shape only outside it.
    const bool barber = modeSwitch.selected == 2;
    directionSwitch.setAlpha (barber ? 1.0f : 0.35f);
    directionSwitch.setEnabled (barber);
    shapeSwitch.setAlpha (barber ? 0.35f : 1.0f);

    // The keys of the session: dimmed with nothing to undo or redo, the slot being edited lit.
    const int slot = phaser.session.active();
    undoKey.setDimmed (! phaser.session.canUndo());
    redoKey.setDimmed (! phaser.session.canRedo());
    slotKey.setLit (slot);
    copyKey.setCaptions ({ copyCaption (slot) });
    copyKey.setTitle (slot == 0 ? "Copy A to B" : "Copy B to A");

    compareButton.setButtonText (compareButton.getToggleState() ? "HEARING DRY" : captionOf (params::compare));
    gainMatchButton.setButtonText (gainMatchText (gainMatchButton.getToggleState(), feed.gainMatchDb.load()));

    restIfQuiet (moved);

#if JUCE_LINUX || JUCE_BSD
    // What this tick changed is painted now, in this wake of the message thread, rather than at the
    // window's next vblank a few milliseconds later, which would wake it again.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
#endif
}

//==============================================================================
// The panel behind the controls never changes while the editor is open: it is drawn once per size
// and display scale, and each repaint (the sweep, the meters, a lamp) only blits its piece of it.
void PhaserEditor::paint (juce::Graphics& g)
{
    // Only a rounding sliver of the window can show past the plate (JUCE leaves a transformed child's
    // area in its parent's clip).
    g.excludeClipRegion (getLocalArea (&plate, plate.getLocalBounds().toFloat()).getLargestIntegerWithin());
    g.fillAll (juce::Colours::black);
}

void PhaserEditor::paintPlate (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt (logicalWidth * scale), height = juce::roundToInt (logicalHeight * scale);

    if (! juce::approximatelyEqual (scale, panelScale) || panel.getWidth() != width || panel.getHeight() != height)
    {
        panelScale = scale;
        panel = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics pg (panel);
        pg.addTransform (juce::AffineTransform::scale (scale));
        paintPanel (pg);
    }

    art::drawCached (g, panel, plate.getLocalBounds().toFloat());
}

void PhaserEditor::paintPanel (juce::Graphics& g)
{
    using juce::uint8;
    const auto W = (float) logicalWidth, H = (float) logicalHeight;

    // The violet plate, with light from the upper left.
    art::tile (g, juce::ImageCache::getFromMemory (TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize), { 0.0f, 0.0f, W, H },
               { -137.0f, -61.0f });
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((uint8) 0x0D), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha ((uint8) 0x4C), 0.3f * W, H, false));
    g.fillRect (0.0f, 0.0f, W, H);

    g.setColour (juce::Colours::white.withAlpha ((uint8) 0x2E));
    g.fillRect (0.0f, 0.0f, W, 1.5f);
    g.setColour (juce::Colours::black.withAlpha ((uint8) 0x8C));
    g.fillRect (0.0f, H - 2.0f, W, 2.0f);
    g.setColour (juce::Colours::black.withAlpha ((uint8) 0x59));
    g.fillRect (0.0f, 0.0f, 1.0f, H);
    g.fillRect (W - 1.0f, 0.0f, 1.0f, H);

    for (const auto& slot : { juce::Point<float> (18.0f, 30.0f), { 18.0f, H - 30.0f }, { 18.0f, H / 2.0f },
                              { W - 18.0f, 30.0f }, { W - 18.0f, H - 30.0f }, { W - 18.0f, H / 2.0f } })
        rackSlot (g, slot);

    // Title block: brand, product, subtitle.
    const auto brandFont = ui::engraved (28.0f, true, 0.14f);
    ui::plateText (g, "TAVRO", { 66.0f, 10.0f, W - 132.0f, 32.0f }, juce::Justification::bottomLeft, brandFont, ui::plateInk());
    const float x = std::ceil (ui::textWidth (brandFont, "TAVRO")) + 80.0f;
    ui::plateText (g, "PHASER", { x, 10.0f, W - 66.0f - x, 30.0f }, juce::Justification::bottomLeft,
                   ui::engraved (17.0f, true, 0.42f), skinStore().accent);
    ui::plateText (g, juce::String ("analog phase shifter").toUpperCase(), { 66.0f, 46.0f, W - 132.0f, 14.0f },
                   juce::Justification::centredLeft, ui::engraved (9.5f, true, 0.3f), ui::plateInkDim());

    ui::paintSection (g, displayArea, "SWEEP", "live notches", kAccent);
    ui::paintSection (g, sectionAreas[0], "MOTION", {}, kMotion);
    ui::paintSection (g, sectionAreas[1], "CHARACTER", {}, kChar);
    ui::paintSection (g, sectionAreas[2], "MODE", {}, kMode);
    ui::paintSection (g, sectionAreas[3], "MASTER", {}, ui::colours::master);
}

//==============================================================================
// The processor knows nothing of its editor beyond this: the host asks, the editor is made.
juce::AudioProcessorEditor* PhaserProcessor::createEditor() { return new PhaserEditor (*this); }
