// The editor at every zoom: its size, the corner, the menu, what it remembers and how it looks.

#include <gtest/gtest.h>

#include <map>

#include "editor/PhaserEditor.h"
#include "editor/UserSettings.h"
#include "support/Harness.h"
#include "support/Pixels.h"

namespace
{
juce::MemoryBlock blob (const char* name)
{
    juce::MemoryBlock data;
    juce::File (TAVRO_TEST_DATA).getChildFile (name).loadFileAsData (data);
    return data;
}

// Leaves no settings file behind for the tests after this one.
struct CleanSettings
{
    ~CleanSettings() { UserSettings::defaultFile().deleteFile(); }
};

// The user's default for new instances, as the settings file says; restored when the test ends.
struct DefaultZoom
{
    explicit DefaultZoom (float zoom) { UserSettings().setZoom (zoom); }
    ~DefaultZoom() { UserSettings::defaultFile().deleteFile(); }
};

juce::ResizableCornerComponent* corner (PhaserEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return c;
    return nullptr;
}

// Drags the lower right corner by (dx, dy) as a mouse would.
void dragCorner (PhaserEditor& editor, int dx, int dy)
{
    auto* c = corner (editor);
    ASSERT_NE (c, nullptr);
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> start (9.0f, 9.0f), end (9.0f + (float) dx, 9.0f + (float) dy);
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent down (source, start, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, c,
                                 c, now, start, now, 1, false);
    const juce::MouseEvent drag (source, end, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, c, c,
                                 now, start, now, 1, true);
    juce::Component& asComponent = *c;  // the resizer keeps its mouse handlers protected
    asComponent.mouseDown (down);
    asComponent.mouseDrag (drag);
    asComponent.mouseUp (drag);
}

// Mean of the squared steps between horizontal neighbours: how sharp the edges in an area are.
double edgeEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x, ++n)
        {
            const float d = pixels::brightness (image.getPixelAt (x + 1, y)) -
                            pixels::brightness (image.getPixelAt (x, y));
            sum += (double) (d * d);
        }
    return n > 0 ? sum / n : 0.0;
}
}  // namespace

TEST (EditorZoom, EachStepSizesTheWindowAndScalesThePlate)
{
    const CleanSettings clean;
    PhaserProcessor processor;
    PhaserEditor editor (processor);
    editor.setVisible (true);  // found by hit-testing
    EXPECT_EQ (editor.getZoom(), 1.0f);
    EXPECT_EQ (editor.getWidth(), 1372);
    EXPECT_TRUE (editor.isResizable());

    const std::tuple<float, int, int, const char*> steps[] = {
        { 0.75f, 1029, 488, "75 %" },  { 1.25f, 1715, 812, "125 %" }, { 1.5f, 2058, 975, "150 %" },
        { 2.0f, 2744, 1300, "200 %" }, { 1.0f, 1372, 650, "100 %" },
    };
    for (const auto& [zoom, width, height, text] : steps)
    {
        editor.zoomChosen (juce::roundToInt (zoom * 100.0f));
        EXPECT_EQ (editor.getZoom(), zoom);
        EXPECT_EQ (editor.getWidth(), width) << text;
        EXPECT_EQ (editor.getHeight(), height) << text;
        EXPECT_EQ (editor.zoomKey.text(), text);

        // The layout stays logical; only where it lands on the window scales.
        EXPECT_EQ (editor.plate.getBounds(), juce::Rectangle<int> (0, 0, 1372, 650));
        EXPECT_EQ (editor.mixKnob.getBounds(), juce::Rectangle<int> (1112, 401, 96, 219));
        const auto onWindow =
            editor.getLocalArea (&editor.mixKnob, editor.mixKnob.getLocalBounds().toFloat());
        EXPECT_NEAR (onWindow.getX(), 1112.0f * (float) width / 1372.0f, 0.01f) << text;
        EXPECT_NEAR (onWindow.getBottom(), 620.0f * (float) height / 650.0f, 0.01f) << text;
        auto* hit = editor.getComponentAt (onWindow.getCentre().toInt());
        ASSERT_NE (hit, nullptr);
        EXPECT_EQ (hit->findParentComponentOfClass<ui::Knob>(), &editor.mixKnob)
            << "a click lands on the knob it is drawn as";
    }

    // The menu offers the five steps with the current one ticked; a dismissed menu changes nothing.
    editor.setZoom (1.25f);
    const auto menu = editor.zoomMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    std::vector<std::pair<int, bool>> offered;
    while (items.next())
        if (items.getItem().itemID != 0)
            offered.emplace_back (items.getItem().itemID, items.getItem().isTicked);
    EXPECT_EQ (offered, (std::vector<std::pair<int, bool>> {
                            { 75, false }, { 100, false }, { 125, true }, { 150, false }, { 200, false } }));
    editor.zoomChosen (0);
    EXPECT_EQ (editor.getWidth(), 1715);
}

TEST (EditorZoom, TheCornerKeepsTheProportionsWithin75And200Percent)
{
    const CleanSettings clean;
    PhaserProcessor processor;
    PhaserEditor editor (processor);

    const std::tuple<int, int, float> drags[] = {
        { 343, 0, 1.25f },        // wider only: the height follows
        { 1029, 488, 1.75f },     // between the menu's steps
        { 5000, 5000, 2.0f },     // no larger than 200 %
        { -5000, -5000, 0.75f },  // no smaller than 75 %
    };
    for (const auto& [dx, dy, zoom] : drags)
    {
        editor.setZoom (1.0f);
        dragCorner (editor, dx, dy);
        EXPECT_NEAR (editor.getZoom(), zoom, 0.002f) << dx << "," << dy;
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1372.0 / 650.0, 0.003)
            << dx << "," << dy;
        EXPECT_NEAR ((float) editor.getWidth(), 1372.0f * zoom, 1.0f);
        EXPECT_EQ (editor.zoomKey.text(), juce::String (juce::roundToInt (zoom * 100.0f)) + " %");
        EXPECT_NEAR ((float) processor.parameters.property (PhaserEditor::zoomProperty), editor.getZoom(),
                     1e-6f)
            << "the instance remembers it";
    }
}

TEST (EditorZoom, TheInstanceReopensAtItsZoomAndOldProjectsAt100Percent)
{
    DefaultZoom userDefault (1.5f);

    // A new instance opens at the user's default; one restored from its state at its own zoom.
    PhaserProcessor fresh;
    juce::MemoryBlock saved;
    {
        PhaserEditor editor (fresh);
        EXPECT_EQ (editor.getZoom(), 1.5f);
        EXPECT_EQ (editor.getWidth(), 2058);
        editor.setZoom (0.75f);
        fresh.getStateInformation (saved);
    }
    EXPECT_EQ (UserSettings().zoom(), 0.75f) << "the last choice is the new default";
    UserSettings().setZoom (1.5f);

    PhaserProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (PhaserEditor (reopened).getWidth(), 1029);

    // Projects saved before the zoom was kept open at 100 %, and their settings are untouched.
    for (const char* name :
         { "state-defaults.bin", "state-preset-13.bin", "state-odd-values.bin", "state-future-version.bin" })
    {
        PhaserProcessor old;
        const auto data = blob (name);
        old.setStateInformation (data.getData(), (int) data.getSize());
        const auto before = old.parameters.copyState().toXmlString();
        {
            PhaserEditor editor (old);
            EXPECT_EQ (editor.getZoom(), 1.0f) << name;
            EXPECT_EQ (editor.getWidth(), 1372) << name;
        }
        EXPECT_EQ (old.parameters.copyState().toXmlString(), before)
            << name << ": opening the editor changes nothing";
    }

    // A zoom in a state that is not a usable number opens at 100 %, out of range within the limits.
    for (const auto& [text, zoom] :
         { std::pair ("abc", 1.0f), std::pair ("1e9", 2.0f), std::pair ("0.1", 0.75f) })
    {
        PhaserProcessor odd;
        odd.parameters.setProperty (PhaserEditor::zoomProperty, text);
        EXPECT_EQ (PhaserEditor (odd).getZoom(), zoom) << text;
    }
}

TEST (EditorZoom, ABrokenSettingsFileOpensAt100PercentAndKeepsTheState)
{
    const CleanSettings clean;
    const auto file = UserSettings::defaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    for (const std::string& junk :
         { std::string ("<PROPERTIES><VALUE name=\"zoom\" val="), std::string ("\xff\xfe\x00garbage", 10) })
    {
        PhaserProcessor processor;
        harness::set (processor, "mix", 73.0f);
        ASSERT_TRUE (file.replaceWithData (junk.data(), junk.size()));
        {
            PhaserEditor editor (processor);
            EXPECT_EQ (editor.getZoom(), 1.0f);
            editor.setZoom (1.25f);
        }
        EXPECT_FLOAT_EQ (harness::get (processor, "mix"), 73.0f);
        EXPECT_EQ (UserSettings().zoom(), 1.25f) << "the broken file is replaced by the new choice";
    }
}

TEST (EditorZoom, ScaledPicturesKeepTheLayoutWithSharperEdges)
{
    const CleanSettings clean;
    PhaserProcessor processor;
    processor.setCurrentProgram (8);
    PhaserEditor editor (processor);
    const juce::File dir (TAVRO_PICTURES_DIR);

    std::map<int, juce::Image> shots;
    for (const int percent : { 75, 150, 200, 100 })
    {
        editor.setZoom ((float) percent / 100.0f);
        pixels::render (editor);  // the sweep glides to its curve
        shots[percent] = pixels::render (editor);
        pixels::save (shots[percent], dir.getChildFile ("editor-zoom-" + juce::String (percent) + ".png"));
        EXPECT_EQ (shots[percent].getWidth(), juce::roundToInt (13.72f * (float) percent));
    }

    const auto& x1 = shots[100];
    const auto& x2 = shots[200];

    // The same picture: 200 % brought back to 100 % matches 100 % closely everywhere.
    const auto down = x2.rescaled (1372, 650, juce::Graphics::highResamplingQuality);
    double total = 0.0;
    int far = 0;
    for (int y = 0; y < 650; y += 2)
        for (int x = 0; x < 1372; x += 2)
        {
            const int d = pixels::distance (down.getPixelAt (x, y), x1.getPixelAt (x, y));
            total += d;
            far += d > 80;
        }
    EXPECT_LT (total / (686.0 * 325.0), 6.0) << "mean channel difference";
    EXPECT_LT (far, 686 * 325 / 100) << "fewer than 1 % of the pixels differ a lot";

    // Sharper than 100 % enlarged: the title, a key's caption and a knob's caption have crisper edges.
    const auto up = x1.rescaled (2744, 1300, juce::Graphics::highResamplingQuality);
    for (const auto& area : { juce::Rectangle<int> (66, 10, 240, 36), juce::Rectangle<int> (968, 23, 160, 30),
                              juce::Rectangle<int> (1112, 401, 96, 20) })
    {
        const auto scaled = area * 2;
        EXPECT_GT (edgeEnergy (x2, scaled), 1.4 * edgeEnergy (up, scaled)) << area.toString();
    }
}

TEST (EditorZoom, AHostScaleOfTwoDrawsAsCrispAs200Percent)
{
    // A VST3 host's content scale arrives as the editor's scale factor; with it the cached layers
    // are drawn at the window's real resolution, as they are at 200 %.
    const CleanSettings clean;
    PhaserProcessor processor;
    PhaserEditor scaled (processor), zoomed (processor);
    scaled.setScaleFactor (2.0f);
    zoomed.setZoom (2.0f);
    EXPECT_EQ (scaled.getWidth(), 1372) << "the host scales the window, not the layout";

    pixels::render (scaled, 2.0f);
    pixels::render (zoomed);
    const auto a = pixels::render (scaled, 2.0f);
    const auto b = pixels::render (zoomed);
    ASSERT_EQ (a.getBounds(), b.getBounds());
    int differing = 0;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            differing += pixels::distance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24;
    EXPECT_LT (differing, a.getWidth() * a.getHeight() / 4 / 200) << "under 0.5 % of the pixels";
}
