#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

// Every parameter of the plug-in, one row each, in the order hosts see them: what it is called, its
// range, its default, the words of its choices, how its value reads, what it belongs to and when it
// came. The host layout, the engine's snapshot, the panel, the presets, A/B, the saved state and the
// renderer all read their facts here. Plain C++: the engine includes it.
//
// A new parameter is a row appended at the end (hosts and saved projects know the others by their
// place and their id), its use in the engine and its place on the panel.

namespace params
{

enum Index
{
    mode,
    stages,
    rate,
    sync,
    div,
    shape,
    depth,
    center,
    feedback,
    spread,
    warmth,
    stereo,
    direction,
    tone,
    duck,
    mix,
    output,
    gainMatch,
    compare,
    quality,
    key,
    count
};

enum class Kind
{
    choice,  // one of a list, its plain value the item's index
    toggle,  // off (0) or on (1)
    number   // a value in a range
};

// What a parameter belongs to. Presets and the A/B slots carry the sound; the listening aids and the
// routing stay with the instance whatever preset or slot is loaded.
enum class Role
{
    sound,
    listening,  // hearing the sound judged: compare, gain match
    routing     // how the instance sits in the session: quality (latency), key (side chain)
};

// How a number's value reads as text (and back): see ValueText.h.
enum class Text
{
    plain,          // choices and toggles: the item, On or Off
    percent,        // 12.5%
    signedPercent,  // +45%, -0.5%
    hertz,          // 0.35 Hz, 1.0 Hz
    centre,         // the sweep centre's frequency: 465 Hz, 1.0 kHz
    degrees,        // 90°
    tone,           // Dark 20, Neutral, Thin 5
    decibels        // -6.0 dB
};

// One item of a choice: as hosts list it, as the panel's key shows it (none: the name in capitals)
// and as the sweep display's status line says it (none: as the key shows it).
struct Choice
{
    const char* name;
    const char* caption = nullptr;
    const char* status = nullptr;
};

struct Row
{
    const char* id;    // what hosts, saved projects and preset files know it by: never changes
    const char* name;  // what hosts show
    Kind kind;
    float min, max, step, skew;  // plain values; a choice runs from 0 to its last item in steps of 1
    float defaultValue;          // plain
    std::span<const Choice> choices;
    const char* unit;  // the label hosts show beside the value
    Text text;
    Role role;
    int since;  // the parameter set it came with: 1 the first release, each later one counts on
    const char* caption = nullptr;  // the panel's caption, if it is not the name
    bool automatable = true;
};

inline constexpr Choice kModes[] = { { "Classic" }, { "Dual" }, { "Barber", nullptr, "BARBER-POLE" } };
inline constexpr Choice kStages[] = { { "4" }, { "6" }, { "8" }, { "12" }, { "16" }, { "24" } };
inline constexpr Choice kDivisions[] = { { "4 bars" }, { "2 bars" }, { "1 bar" }, { "1/2" },  { "1/4" },
                                         { "1/4T" },   { "1/8" },    { "1/8T" },  { "1/16" } };
inline constexpr Choice kShapes[] = { { "Sine" }, { "Triangle", "TRI" }, { "Analog" }, { "Random" }, { "Envelope", "ENV" } };
inline constexpr Choice kDirections[] = { { "Up" }, { "Down" } };
inline constexpr Choice kQualities[] = { { "Standard", "STD" }, { "2x" }, { "4x" } };

// The first parameter set had the nineteen of the sound and the listening aids; quality came next,
// then the key.
inline constexpr int kFirstSet = 1;

// clang-format off
inline constexpr Row kRows[count] = {
    { "mode",       "Mode",             Kind::choice, 0, 2, 1, 1, 0,         kModes,      "",   Text::plain,         Role::sound,     1 },
    { "stages",     "Stages",           Kind::choice, 0, 5, 1, 1, 2,         kStages,     "",   Text::plain,         Role::sound,     1 },
    { "rate",       "Rate",             Kind::number, 0.02f, 10, 0.001f, 0.3f, 0.35f, {}, "Hz", Text::hertz,         Role::sound,     1 },
    { "sync",       "Sync",             Kind::toggle, 0, 1, 1, 1, 0,         {},          "",   Text::plain,         Role::sound,     1, "Tempo Sync" },
    { "div",        "Sync Rate",        Kind::choice, 0, 8, 1, 1, 2,         kDivisions,  "",   Text::plain,         Role::sound,     1, "Rate" },
    { "shape",      "Shape",            Kind::choice, 0, 4, 1, 1, 0,         kShapes,     "",   Text::plain,         Role::sound,     1 },
    { "depth",      "Depth",            Kind::number, 0, 100, 0.1f, 1, 70,   {},          "%",  Text::percent,       Role::sound,     1 },
    { "center",     "Center",           Kind::number, 0, 100, 0.1f, 1, 45,   {},          "",   Text::centre,        Role::sound,     1 },
    { "feedback",   "Feedback",         Kind::number, -95, 95, 0.1f, 1, 45,  {},          "%",  Text::signedPercent, Role::sound,     1 },
    { "spread",     "Spread",           Kind::number, 0, 100, 0.1f, 1, 25,   {},          "%",  Text::percent,       Role::sound,     1 },
    { "warmth",     "Warmth",           Kind::number, 0, 100, 0.1f, 1, 30,   {},          "%",  Text::percent,       Role::sound,     1 },
    { "stereo",     "Stereo",           Kind::number, 0, 180, 1, 1, 90,      {},          "deg", Text::degrees,      Role::sound,     1 },
    { "direction",  "Barber Direction", Kind::choice, 0, 1, 1, 1, 0,         kDirections, "",   Text::plain,         Role::sound,     1 },
    { "tone",       "Tone",             Kind::number, -100, 100, 0.1f, 1, -20, {},        "",   Text::tone,          Role::sound,     1 },
    { "duck",       "Duck",             Kind::number, 0, 100, 0.1f, 1, 0,    {},          "%",  Text::percent,       Role::sound,     1 },
    { "mix",        "Mix",              Kind::number, 0, 100, 0.1f, 1, 50,   {},          "%",  Text::percent,       Role::sound,     1 },
    { "output",     "Output",           Kind::number, -24, 24, 0.1f, 1, 0,   {},          "dB", Text::decibels,      Role::sound,     1 },
    { "gain_match", "Gain Match",       Kind::toggle, 0, 1, 1, 1, 0,         {},          "",   Text::plain,         Role::listening, 1 },
    { "compare",    "Compare (Dry)",    Kind::toggle, 0, 1, 1, 1, 0,         {},          "",   Text::plain,         Role::listening, 1, "Compare" },
    // Not automatable: it changes the latency the host compensates.
    { "quality",    "Quality",          Kind::choice, 0, 2, 1, 1, 0,         kQualities,  "",   Text::plain,         Role::routing,   2, nullptr, false },
    // The envelope and the ducking follow the key input instead of the input itself.
    { "key",        "Key Input",        Kind::toggle, 0, 1, 1, 1, 0,         {},          "",   Text::plain,         Role::routing,   3, "Key" },
};
// clang-format on

inline constexpr const Row& row (Index index) { return kRows[index]; }

// The ids in host order.
inline constexpr auto kIds = [] {
    std::array<const char*, count> ids {};
    for (int i = 0; i < count; ++i)
        ids[(size_t) i] = kRows[i].id;
    return ids;
}();
inline constexpr const char* id (Index index) { return kRows[index].id; }
inline constexpr float defaultOf (Index index) { return kRows[index].defaultValue; }

// The panel's caption: its own, or the name.
inline constexpr const char* caption (Index index)
{
    return kRows[index].caption != nullptr ? kRows[index].caption : kRows[index].name;
}

// Presets and the A/B slots carry it.
inline constexpr bool isSound (Index index) { return kRows[index].role == Role::sound; }

// The parameter with this id, if there is one.
inline constexpr std::optional<Index> find (std::string_view id)
{
    for (int i = 0; i < count; ++i)
        if (id == kRows[i].id)
            return (Index) i;
    return std::nullopt;
}

// A plain value for every parameter, in host order.
using Values = std::array<float, count>;

inline constexpr Values defaults()
{
    Values plain {};
    for (int i = 0; i < count; ++i)
        plain[(size_t) i] = kRows[i].defaultValue;
    return plain;
}

// A choice index from a plain value: truncated toward zero and kept inside [0, last] (NaN gives 0, so
// a corrupt value can never index outside a table).
inline constexpr int choiceIndex (float plain, int last)
{
    if (! (plain >= 0.0f))
        return 0;
    return plain >= (float) last ? last : (int) plain;
}

// The same for a choice parameter of the table (its last item is its maximum).
inline constexpr int choiceIndex (const Values& values, Index index)
{
    return choiceIndex (values[index], (int) kRows[index].max);
}

inline constexpr bool isOn (const Values& values, Index index) { return values[index] > 0.5f; }

} // namespace params
