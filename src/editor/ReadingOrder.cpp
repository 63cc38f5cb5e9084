/*
 * Works out the keyboard order of a container's controls from their positions on screen. collect()
 * gathers the candidates, controls() sorts them into rows, and the traverser's methods pick from
 * that list. Nothing is cached: each request measures again, so a control that was moved, hidden
 * or disabled counts at the next key press.
 */
#include "editor/ReadingOrder.h"

#include <algorithm>

namespace
{
// Visible and enabled controls that ask for focus, found under visible parents; a nested focus
// container keeps its own order.
void collect (juce::Component& parent, std::vector<juce::Component*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        // A control that is taken is not searched further, so the list never holds both a control
        // and something inside it. step() relies on this to find one match.
        if (child->getWantsKeyboardFocus() && child->isEnabled())
            found.push_back (child);
        else if (! child->isKeyboardFocusContainer())
            collect (*child, found);
    }
}
}  // namespace

ReadingOrder::ReadingOrder (juce::Component& c)
    : container (c)
{
}

std::vector<juce::Component*> ReadingOrder::controls (juce::Component& container)
{
    std::vector<juce::Component*> found;
    collect (container, found);

    // Controls may sit in different nested parents, so their bounds are compared in the
    // container's coordinates.
    auto area = [&container] (juce::Component* c) { return container.getLocalArea (c, c->getLocalBounds()); };
    std::stable_sort (found.begin(), found.end(),
                      [&] (auto* a, auto* b) { return area (a).getY() < area (b).getY(); });

    std::vector<juce::Component*> ordered;
    ordered.reserve (found.size());
    while (! found.empty())
    {
        // The list is sorted by top edge, so its front is the highest control left. If it spans 10
        // to 50, one at 20 to 40 (middle 30) joins its row, while one at 40 to 80 (middle 60)
        // waits. The stable partition keeps those waiting in top order for the next pass.
        const auto top = area (found.front());
        auto rowEnd = std::stable_partition (found.begin(), found.end(),
                                             [&] (auto* c)
                                             {
                                                 const int middle = area (c).getCentreY();
                                                 return middle >= top.getY() && middle < top.getBottom();
                                             });
        std::stable_sort (found.begin(), rowEnd,
                          [&] (auto* a, auto* b) { return area (a).getX() < area (b).getX(); });
        ordered.insert (ordered.end(), found.begin(), rowEnd);
        found.erase (found.begin(), rowEnd);
    }
    return ordered;
}

// The argument is ignored: the order is that of the container given at construction.
std::vector<juce::Component*> ReadingOrder::getAllComponents (juce::Component*)
{
    return controls (container);
}

juce::Component* ReadingOrder::getDefaultComponent (juce::Component*)
{
    const auto all = controls (container);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrder::step (juce::Component* current, int direction)
{
    const auto all = controls (container);
    if (all.empty())
        return nullptr;

    // From a component inside a control (a knob's slider is the knob's part), step from that control.
    auto it = std::find_if (all.begin(), all.end(),
                            [current] (auto* c) { return c == current || c->isParentOf (current); });
    // Focus from outside the list enters at the first control going forwards and at the last going
    // backwards.
    if (it == all.end())
        return direction > 0 ? all.front() : all.back();

    // Past either end the answer is null rather than a wrap to the other side. The index is
    // unsigned, so it is tested before 1 is taken off.
    const auto index = (size_t) std::distance (all.begin(), it);
    if (direction > 0)
        return index + 1 < all.size() ? all[index + 1] : nullptr;
    return index > 0 ? all[index - 1] : nullptr;
}

juce::Component* ReadingOrder::getNextComponent (juce::Component* current)
{
    return step (current, +1);
}
juce::Component* ReadingOrder::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}
