#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#include "parameters/ParameterTable.h"

// A parameter's value as text, the way hosts show it, and back: the text each row's Text names; and the
// panel's words for a choice's items.
namespace params
{

// The text for a plain value: "12.5%", "465 Hz", "Dark 20", a choice's item, "On" or "Off".
juce::String toText (Index index, float plain);

// The plain value a text names: what toText writes (a unit may be left out, letter case does not
// count), or a bare number as the plain value itself ("45" for the centre is 45, "465 Hz" is its
// frequency). Nothing when the text names no value. Not clamped to the range.
std::optional<float> fromText (Index index, const juce::String& text);

// A choice's items as the panel's keys show them (their captions, or their names in capitals), and
// one item as the sweep display's status line says it.
juce::StringArray captions (Index index);
juce::String statusWord (Index index, int item);

} // namespace params
