// The CLAP's editor in our host's X11 window: embedded at the size it tells, resized and zoomed by
// the host, scaled for HiDPI, its zoom kept by the instance, its window drawn; and what the panel
// changes reaches the host as parameter events inside gestures. The host's main loop runs JUCE's
// messages through the descriptors the plug-in registered.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/ClapPlugin.h"

namespace clapeditor
{
constexpr uint32_t kWidth = 1372, kHeight = 650;  // the panel at 100 %

using Size = std::pair<uint32_t, uint32_t>;

// An instance restored from its own state, which opens at 100 % whatever this user's default zoom.
std::unique_ptr<claphost::Host> restoredInstance (claphost::MainLoop offered = {})
{
    auto clap = clapplugin::make (offered);
    clap->loadState (clap->saveState());
    return clap;
}

bool showsAt (claphost::Host& clap, Size size)
{
    return clap.pumpUntil (
        [&]
        {
            const auto child = clap.editorWindow()->childSize();
            return clap.editorWindow()->childIsViewable() && child.has_value() && *child == size;
        });
}

// How much of the plug-in's window is drawn, from every 8th pixel of every 8th row (the panel is
// artwork everywhere: a pixel still black, as the window starts, is one not drawn yet).
double drawn (const claphost::Host& clap)
{
    uint32_t width = 0, height = 0;
    const auto rgb = clap.editorWindow()->capture (width, height, 8);
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 0 ? 1 : 0;
    return rgb.empty() ? 0.0 : (double) lit / (double) (width * height);
}

// Waits, the host's loop running, until the window is drawn all over; then keeps its picture in the
// build's pictures.
bool drawsAll (claphost::Host& clap, const char* picture)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (drawn (clap) < 0.99)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        clap.pump (100);
    }

    uint32_t width = 0, height = 0;
    const auto rgb = clap.editorWindow()->capture (width, height);
    juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const auto* p = &rgb[((size_t) y * width + x) * 3];
            image.setPixelAt ((int) x, (int) y, juce::Colour (p[0], p[1], p[2]));
        }
    const auto file = juce::File (TAVRO_PICTURES_DIR).getChildFile (picture);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return juce::PNGImageFormat().writeImageToStream (image, out);
}
}  // namespace clapeditor

using namespace clapeditor;

TEST (ClapEditor, EmbedsResizesScalesAndKeepsItsZoom)
{
    auto clap = restoredInstance();
    EXPECT_GT (clap->registeredFds(), 0u) << "JUCE's descriptors are in the host's loop";

    ASSERT_TRUE (clap->openEditor());
    ASSERT_EQ (clap->editorSize(), Size (kWidth, kHeight));
    ASSERT_TRUE (showsAt (*clap, { kWidth, kHeight })) << "the plug-in's window is in the host's, mapped";
    EXPECT_TRUE (drawsAll (*clap, "clap-editor-1x.png")) << "the panel is drawn, all of it";

    // The host drags its window to 150 % (the plug-in's adjusted size first), and offers a size the
    // panel cannot take: it takes the nearest inside, with its proportions, and says so.
    EXPECT_TRUE (clap->setEditorSize (2058, 975));
    EXPECT_EQ (clap->editorSize(), Size (2058, 975));
    EXPECT_TRUE (showsAt (*clap, { 2058, 975 }));
    const auto* gui = clap->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_FALSE (gui->set_size (&clap->plugin(), 1600, 1600));
    const auto fitted = clap->editorSize();
    ASSERT_TRUE (fitted.has_value());
    EXPECT_EQ (fitted->first, 1600u);
    EXPECT_NEAR (fitted->second, 1600.0 * kHeight / kWidth, 1.0);

    // The instance keeps its zoom: closed and opened again at 150 %.
    EXPECT_TRUE (clap->setEditorSize (2058, 975));
    clap->closeEditor();
    ASSERT_TRUE (clap->openEditor());
    EXPECT_EQ (clap->editorSize(), Size (2058, 975));
    EXPECT_TRUE (showsAt (*clap, { 2058, 975 }));

    // Back to 100 %, then a HiDPI host (scale 2): the panel at twice the pixels, drawn at them.
    EXPECT_TRUE (clap->setEditorSize (kWidth, kHeight));
    clap->closeEditor();
    ASSERT_TRUE (clap->openEditor (2.0));
    EXPECT_EQ (clap->editorSize(), Size (2 * kWidth, 2 * kHeight));
    EXPECT_TRUE (showsAt (*clap, { 2 * kWidth, 2 * kHeight }));
    EXPECT_TRUE (drawsAll (*clap, "clap-editor-2x.png"));

    // A new scale while open: the plug-in asks the host for the size that goes with it.
    clap->resizeRequests.clear();
    EXPECT_TRUE (gui->set_scale (&clap->plugin(), 1.5));
    ASSERT_FALSE (clap->resizeRequests.empty());
    EXPECT_EQ (clap->resizeRequests.back(), Size (2058, 975));
    EXPECT_TRUE (showsAt (*clap, { 2058, 975 }));

    clap->closeEditor();
    clap->pump (0);
    EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
}

TEST (ClapEditor, PanelChangesReachTheHostAsValuesInsideGestures)
{
    auto clap = restoredInstance();
    const auto mode = clap->findParameter ("Mode")->id, depth = clap->findParameter ("Depth")->id;
    ASSERT_TRUE (clap->openEditor());
    ASSERT_TRUE (showsAt (*clap, { kWidth, kHeight }));

    // Where the A|B key sits on the panel (the SWEEP title row).
    const auto editingB = [&]
    {
        const auto state = clap->saveState();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
        return xml != nullptr && xml->getStringAttribute ("slot") == "B";
    };
    clap->editorWindow()->click (1182, 97);
    ASSERT_TRUE (clap->pumpUntil (editingB)) << "the panel switched to B";

    // The host moves B; back on A, the panel sets A's values, each in a gesture of its own.
    clap->setBeforeActivation ({ { mode, 1.0 }, { depth, 25.0 } });
    clap->flushed.clear();
    const int flushesBefore = clap->flushRequests;
    clap->editorWindow()->click (1182, 97);
    ASSERT_TRUE (clap->pumpUntil ([&] { return ! editingB() && clap->flushed.size() >= 6; }))
        << clap->flushed.size() << " events";
    EXPECT_GT (clap->flushRequests.load(), flushesBefore) << "the plug-in asked the host for a flush";

    for (const auto& [id, value] : { std::pair { mode, 0.0 }, { depth, 70.0 } })
    {
        std::vector<claphost::OutputEvent> mine;
        for (const auto& e : clap->flushed)
            if (e.id == id)
                mine.push_back (e);
        ASSERT_EQ (mine.size(), 3u) << id;
        EXPECT_EQ (mine[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (mine[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_NEAR (mine[1].value, value, 1e-4);
        EXPECT_EQ (mine[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    }
    for (const auto& e : clap->flushed)
        EXPECT_TRUE (e.id == mode || e.id == depth) << "nothing else moved: " << e.id;

    clap->closeEditor();
    EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
}

// A host without a poll loop for plug-ins runs JUCE's messages on a timer; one with neither gets no
// editor (nothing would draw it), and the audio side is the same.
TEST (ClapEditor, TimersAloneRunTheEditorAndWithoutEitherThereIsNone)
{
    {
        auto clap = restoredInstance ({ false, true });
        EXPECT_EQ (clap->registeredFds(), 0u);
        EXPECT_EQ (clap->registeredTimers(), 1u);
        ASSERT_TRUE (clap->openEditor());
        EXPECT_TRUE (showsAt (*clap, { kWidth, kHeight }));
        EXPECT_TRUE (drawsAll (*clap, "clap-editor-timers.png"));
        clap->closeEditor();
        EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
    }

    auto clap = restoredInstance ({ false, false });
    const auto* gui = clap->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (&clap->plugin(), CLAP_WINDOW_API_X11, false)) << "as a scan sees it";
    EXPECT_FALSE (clap->openEditor());
    ASSERT_TRUE (clap->activate (48000.0, 1, 64));
    clapplugin::Buffers buffers (64);
    EXPECT_NE (clap->process (buffers.block (64)), CLAP_PROCESS_ERROR);
}
