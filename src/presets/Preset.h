#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "parameters/ParameterTable.h"

namespace presets
{

// One parameter setting: a parameter ID and a plain value in the parameter's own units
// (percent, Hz, degrees, dB; the item index of a choice; 0 or 1 for a switch).
struct Value
{
    Value() = default;
    Value (juce::String idIn, float valueIn) : id (std::move (idIn)), value (valueIn) {}
    Value (params::Index index, float valueIn) : id (params::id (index)), value (valueIn) {}

    juce::String id;
    float value = 0.0f;
};

// A factory preset: the settings it applies on top of the defaults, in order.
struct Preset
{
    juce::String category;
    juce::String name;
    std::vector<Value> values;
};

// The twenty factory presets, in program order.
std::vector<Preset> factoryPresets();

} // namespace presets
