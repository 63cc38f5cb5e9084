/*
 * Wraps a processor's editor in a component that can sit inside an X11 window, and converts
 * between JUCE's units and the host's physical pixels. A size from the host goes through
 * setPhysicalSize and adjust to setSize, and resized passes it on to the editor. A size the editor
 * takes itself arrives in childBoundsChanged, which asks the host before the window follows.
 * fittingEditor separates the two directions: it is set while the window does the sizing, so that
 * change is not sent back as a request.
 */
#include "clap/ClapEditor.h"

#include <cmath>

namespace clapformat
{
EditorWindow::EditorWindow (juce::AudioProcessor& p, std::function<bool (uint32_t, uint32_t)> ask)
    : processor (p)
    , askHost (std::move (ask))
{
    setOpaque (true);
    // May yield null; the other methods check for that. Otherwise the editor is owned here.
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    setSize (editor->getWidth(), editor->getHeight());
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
    {
        // Menus go first, while the editor they may belong to still exists. The processor must
        // then drop its pointer to the editor before the editor is deleted.
        juce::PopupMenu::dismissAllActiveMenus();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

bool EditorWindow::isResizable() const
{
    return editor != nullptr && editor->isResizable();
}

double EditorWindow::aspectRatio() const
{
    const auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    return constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
}

double EditorWindow::platformScale() const
{
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();

    // Without a peer the primary display stands in, with JUCE's global scale divided out: a
    // display scale of 3 under a global 1.5 gives 2.
    const auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->scale / desktop.getGlobalScaleFactor() : 1.0;
}

double EditorWindow::pixelScale() const
{
    return hostScale > 0.0 ? hostScale : platformScale();
}

void EditorWindow::setHostScale (double scale)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (! (scale >= 0.25 && scale <= 8.0) || editor == nullptr)
        return;

    hostScale = scale;
    {
        const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
        // JUCE multiplies by the platform scale when drawing, so only the remainder is set here: a
        // host scale of 3 on a platform scale of 2 gives 1.5.
        editor->setScaleFactor ((float) (hostScale / platformScale()));
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }
    // Already in the host's window: the host hears of the new size.
    if (isOnDesktop())
    {
        uint32_t w = 0, h = 0;
        physicalSize (w, h);
        askHost (w, h);
    }
}

void EditorWindow::physicalSize (uint32_t& width, uint32_t& height) const
{
    const double s = platformScale();
    width = (uint32_t) std::lround (getWidth() * s);
    height = (uint32_t) std::lround (getHeight() * s);
}

void EditorWindow::adjust (uint32_t& width, uint32_t& height) const
{
    const auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (constrainer == nullptr || ! isResizable())
    {
        physicalSize (width, height);
        return;
    }

    // In the editor's own pixels: the largest size inside the one offered that keeps the
    // editor's proportions and limits.
    const double s = pixelScale();
    // At least 1, so a zero height cannot become a divisor below.
    double w = std::max (1.0, width / s), h = std::max (1.0, height / s);
    if (const double aspect = aspectRatio(); aspect > 0.0)
    {
        // With an aspect of 1.6, an offer of 1000 x 500 is too wide and w becomes 800; 800 x 600
        // keeps its width and gets h = 500 below.
        if (w / h > aspect)
            w = h * aspect;
        w = std::clamp (w, (double) constrainer->getMinimumWidth(), (double) constrainer->getMaximumWidth());
        // The height limits, expressed as widths. Applied last, they win over the width limits if
        // the two disagree.
        w = std::clamp (w, constrainer->getMinimumHeight() * aspect,
                        constrainer->getMaximumHeight() * aspect);
        h = w / aspect;
    }
    else
    {
        w = std::clamp (w, (double) constrainer->getMinimumWidth(), (double) constrainer->getMaximumWidth());
        h = std::clamp (h, (double) constrainer->getMinimumHeight(),
                        (double) constrainer->getMaximumHeight());
    }
    width = (uint32_t) std::lround (w * s);
    height = (uint32_t) std::lround (h * s);
}

bool EditorWindow::setPhysicalSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr || width == 0 || height == 0)
        return false;

    uint32_t w = width, h = height;
    adjust (w, h);
    const double s = platformScale();
    {
        const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
        setSize (juce::roundToInt (w / s), juce::roundToInt (h / s));
    }
    // Read back because the window holds whole JUCE units: at a scale of 2, an odd width cannot be
    // met exactly. The nearest size is applied even when the result is false.
    physicalSize (w, h);
    return w == width && h == height;
}

bool EditorWindow::embedIn (unsigned long x11Window)
{
    if (editor == nullptr || x11Window == 0)
        return false;

    addToDesktop (0, reinterpret_cast<void*> ((juce::pointer_sized_uint) x11Window));
    setTopLeftPosition (0, 0);
    return isOnDesktop();
}

void EditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void EditorWindow::resized()
{
    if (editor == nullptr)
        return;

    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    // getLocalArea undoes the editor's own scaling: at a factor of 1.5, a window 1200 wide gives
    // the editor 800.
    editor->setBounds (editor->getLocalArea (this, getLocalBounds()).withZeroOrigin());
}

void EditorWindow::childBoundsChanged (juce::Component*)
{
    if (fittingEditor || editor == nullptr)
        return;

    // The editor took a size of its own: the window follows if the host agrees.
    const auto wanted = getLocalArea (editor.get(), editor->getLocalBounds());
    const double s = platformScale();
    const auto w = (uint32_t) std::lround (wanted.getWidth() * s),
               h = (uint32_t) std::lround (wanted.getHeight() * s);

    // Before embedding there is no host window to resize, so the size is taken unasked.
    if (! isOnDesktop() || askHost (w, h))
    {
        const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
        setSize (wanted.getWidth(), wanted.getHeight());
    }
    else
    {
        // The window never changed, so laying out again puts the editor back to the old size.
        resized();
    }
}
}  // namespace clapformat
