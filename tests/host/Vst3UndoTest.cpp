// Undo and A/B pressed in the plug-in's own panel, as a host hears them through JUCE's VST3 host:
// every parameter a step moves arrives as begin, set and end of a gesture of its own, so the host
// records it as a user's edit. The panel lives in the plug-in's copy of JUCE, out of this process's
// reach, so the keys are clicked the way the X server would: button events sent to its window.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "host/HostState.h"
#include "host/PluginHost.h"
#include "support/HostEars.h"
#include "support/MessageLoop.h"

namespace vst3undo
{
// The deepest window under `window` of the given size: the plug-in's own, inside the host's (which
// the plug-in maps a moment after it is made).
::Window deepest (Display* display, ::Window window, int width, int height)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = deepest (display, children[i], width, height);
        XFree (children);
    }
    if (found != 0)
        return found;

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    return attributes.width == width && attributes.height == height ? window : 0;
}

bool isViewable (Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// A left click at (x, y) of the window, press and release.
void click (Display* display, ::Window window, int x, int y)
{
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush (display);
}

// The plug-in's panel of an instance, open on the screen, and its keys clicked as the X server would.
struct OpenPanel
{
    explicit OpenPanel (juce::AudioPluginInstance& i)
        : instance (i)
        , editor (i.createEditorIfNeeded())
    {
        if (editor == nullptr || display == nullptr)
            return;
        editor->addToDesktop (0);
        editor->setVisible (true);
        waitUntil (
            [&]
            {
                XSync (display, False);
                panel = deepest (display,
                                 (::Window) reinterpret_cast<juce::pointer_sized_uint> (
                                     editor->getPeer()->getNativeHandle()),
                                 1372, 650);
                return panel != 0 && isViewable (display, panel);
            });
    }

    ~OpenPanel()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        if (editor != nullptr)
            instance.editorBeingDeleted (editor.get());
        editor.reset();
        dispatchPendingMessages();
    }

    bool isOpen() const { return panel != 0; }

    // A click on a key of the SWEEP title row, and the panel's handling of it.
    void press (int x)
    {
        click (display, panel, x, 97);
        dispatchPendingMessages();
    }

    static constexpr int undoKey = 1020, slotKey = 1182, copyKey = 1266;

    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Display* display = XOpenDisplay (nullptr);
    ::Window panel = 0;
};

juce::AudioProcessorParameter& named (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : host::ownParameters (instance))
        if (p->getName (100) == name)
            return *p;
    throw std::runtime_error ("no parameter " + name.toStdString());
}

std::unique_ptr<juce::XmlElement> oursIn (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return hoststate::ours (host::Format::vst3, state);
}
}  // namespace vst3undo

TEST (Vst3, PanelStepsReachTheHostAsAGesturePerParameter)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (host::Format::vst3);
    juce::AudioProcessorParameter *modeParameter = nullptr, *depthParameter = nullptr;
    for (auto* p : host::ownParameters (*instance))
        (p->getName (100) == "Mode" ? modeParameter : p->getName (100) == "Depth" ? depthParameter : p) = p;
    ASSERT_TRUE (modeParameter != nullptr && depthParameter != nullptr);
    auto &mode = *modeParameter, &depth = *depthParameter;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ::Window panel = 0;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            XSync (display, False);
            panel = vst3undo::deepest (
                display,
                (::Window) reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle()),
                1372, 650);
            return panel != 0 && vst3undo::isViewable (display, panel);
        }))
        << "the plug-in's panel is on the screen";

    // Where the keys sit on the panel (the SWEEP title row), and a click that the panel has handled.
    const auto press = [&] (int x)
    {
        vst3undo::click (display, panel, x, 97);
        dispatchPendingMessages();
    };
    const int undoKey = 1020, slotKey = 1182;
    const auto editing = [&instance]
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto ours = hoststate::ours (host::Format::vst3, state);
        return ours != nullptr && ours->getStringAttribute ("slot") == "B" ? 1 : 0;
    };

    // To B (as A is: nothing moves); automation moves B, which is no step; back to A, which moves
    // what the automation moved.
    press (slotKey);
    ASSERT_TRUE (waitUntil ([&] { return editing() == 1; })) << "the panel switched to B";
    mode.setValueNotifyingHost (1.0f);
    depth.setValueNotifyingHost (0.25f);
    HostEars toA;
    instance->addListener (&toA);
    press (slotKey);
    EXPECT_TRUE (waitUntil ([&] { return toA.ends == 2; }))
        << toA.begins << " begins, " << toA.ends << " ends";
    instance->removeListener (&toA);
    EXPECT_EQ (editing(), 0);
    EXPECT_EQ (mode.getValue(), 0.0f) << "A's mode, the default (Classic)";
    EXPECT_NEAR (depth.getValue(), 0.7f, 1e-6f);

    ScopedHostEars ears (*instance);
    press (undoKey);
    EXPECT_TRUE (waitUntil ([&] { return ears.ends == 2; }))
        << ears.begins << " begins, " << ears.ends << " ends";
    EXPECT_EQ (mode.getValue(), 1.0f) << "back on B, as the automation left it";
    EXPECT_NEAR (depth.getValue(), 0.25f, 1e-6f);

    // Each parameter in a gesture of its own: begin, set, end; nothing else moved.
    EXPECT_EQ (ears.begins, 2);
    EXPECT_EQ (ears.maxOpen, 1);
    EXPECT_EQ (ears.openGestures, 0);
    EXPECT_TRUE (ears.changedIndices.contains (mode.getParameterIndex()));
    EXPECT_TRUE (ears.changedIndices.contains (depth.getParameterIndex()));
    for (const int index : ears.changedIndices)
        EXPECT_TRUE (index == mode.getParameterIndex() || index == depth.getParameterIndex()) << index;
    EXPECT_EQ (toA.begins, 2) << "the switch to A, likewise";
    EXPECT_EQ (toA.maxOpen, 1);

    XCloseDisplay (display);
    instance->editorBeingDeleted (editor.get());
    editor.reset();
    dispatchPendingMessages();
}

// A project made with the panel's own keys in a host: B set apart from A with A -> B and automation,
// saved while B is edited, reopened in a new instance (B playing, A kept), switched back to A with
// its key, saved and reopened again.
TEST (Vst3, AnABProjectMadeWithThePanelsKeysIsSavedAndReopened)
{
    host::PluginHost pluginHost;
    juce::MemoryBlock project;
    {
        auto instance = pluginHost.load (host::Format::vst3);
        vst3undo::named (*instance, "Mode").setValueNotifyingHost (0.5f);  // A: Dual, from the host
        vst3undo::OpenPanel panel (*instance);
        ASSERT_TRUE (panel.isOpen()) << "the plug-in's panel is on the screen";
        panel.press (vst3undo::OpenPanel::copyKey);  // A -> B
        panel.press (vst3undo::OpenPanel::slotKey);  // to B
        ASSERT_TRUE (waitUntil (
            [&]
            {
                const auto state = vst3undo::oursIn (*instance);
                return state != nullptr && state->getStringAttribute ("slot") == "B";
            }))
            << "the panel switched to B";
        vst3undo::named (*instance, "Depth").setValueNotifyingHost (0.25f);  // B's depth, automated
        instance->getStateInformation (project);
    }

    auto reopened = pluginHost.load (host::Format::vst3);
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_NEAR (vst3undo::named (*reopened, "Depth").getValue(), 0.25f, 1e-6f) << "B plays";
    EXPECT_NEAR (vst3undo::named (*reopened, "Mode").getValue(), 0.5f, 1e-6f);
    {
        vst3undo::OpenPanel panel (*reopened);
        ASSERT_TRUE (panel.isOpen());
        panel.press (vst3undo::OpenPanel::slotKey);  // back to A
        EXPECT_TRUE (waitUntil (
            [&] { return std::abs (vst3undo::named (*reopened, "Depth").getValue() - 0.7f) < 1e-6f; }))
            << "A's depth, the default: " << vst3undo::named (*reopened, "Depth").getValue();
        EXPECT_NEAR (vst3undo::named (*reopened, "Mode").getValue(), 0.5f, 1e-6f) << "A's mode";
    }

    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    auto third = pluginHost.load (host::Format::vst3);
    third->setStateInformation (again.getData(), (int) again.getSize());
    const auto saved = vst3undo::oursIn (*third);
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("slot")) << "A is edited";
    const auto* b = saved->getChildByName ("SLOT");
    ASSERT_NE (b, nullptr) << saved->toString();
    EXPECT_NEAR (hoststate::valueIn (*b, "depth"), 25.0, 1e-3) << "B kept its depth";
    EXPECT_NEAR (vst3undo::named (*third, "Depth").getValue(), 0.7f, 1e-6f);
}
