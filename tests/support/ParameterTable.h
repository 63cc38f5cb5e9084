/*
 * Holds two tables of expected values, which tests compare with what a host is shown: one row per
 * parameter, and samples of the text for a plain value. Rows of the second table name their
 * parameter by the id used in the first. Values are in the units of the range, not normalised to
 * 0..1, so a mix of one half is 50.
 */
#pragma once

#include <vector>

// What hosts must see of the parameters (shared by the unit tests and the host tests).
namespace expected
{
enum class Kind { choice, toggle, number };

// Rows are filled by position, so a field added or moved here shifts the meaning of each row. For
// a choice, min is 0, max is the number of items less one, and the default is an index: stages has
// six items, max 5, and default 2 picks "8".
struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, interval, skew, defaultValue;
    const char* label;
    // Empty for toggles and numbers.
    std::vector<const char*> items;
    // Last and defaulted, so that a row names it only to turn it off, as quality does.
    bool automatable = true;
};

// The host-facing contract: IDs, names, ranges, defaults and labels, in host order.
inline const std::vector<Parameter> kParameters = {
    { "mode", "Mode", Kind::choice, 0, 2, 1, 1, 0, "", { "Classic", "Dual", "Barber" } },
    { "stages", "Stages", Kind::choice, 0, 5, 1, 1, 2, "", { "4", "6", "8", "12", "16", "24" } },
    { "rate", "Rate", Kind::number, 0.02f, 10, 0.001f, 0.3f, 0.35f, "Hz", {} },
    { "sync", "Sync", Kind::toggle, 0, 1, 1, 1, 0, "", {} },
    { "div",
      "Sync Rate",
      Kind::choice,
      0,
      8,
      1,
      1,
      2,
      "",
      { "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16" } },
    { "shape",
      "Shape",
      Kind::choice,
      0,
      4,
      1,
      1,
      0,
      "",
      { "Sine", "Triangle", "Analog", "Random", "Envelope" } },
    { "depth", "Depth", Kind::number, 0, 100, 0.1f, 1, 70, "%", {} },
    { "center", "Center", Kind::number, 0, 100, 0.1f, 1, 45, "", {} },
    { "feedback", "Feedback", Kind::number, -95, 95, 0.1f, 1, 45, "%", {} },
    { "spread", "Spread", Kind::number, 0, 100, 0.1f, 1, 25, "%", {} },
    { "warmth", "Warmth", Kind::number, 0, 100, 0.1f, 1, 30, "%", {} },
    { "stereo", "Stereo", Kind::number, 0, 180, 1, 1, 90, "deg", {} },
    { "direction", "Barber Direction", Kind::choice, 0, 1, 1, 1, 0, "", { "Up", "Down" } },
    { "tone", "Tone", Kind::number, -100, 100, 0.1f, 1, -20, "", {} },
    { "duck", "Duck", Kind::number, 0, 100, 0.1f, 1, 0, "%", {} },
    { "mix", "Mix", Kind::number, 0, 100, 0.1f, 1, 50, "%", {} },
    { "output", "Output", Kind::number, -24, 24, 0.1f, 1, 0, "dB", {} },
    { "gain_match", "Gain Match", Kind::toggle, 0, 1, 1, 1, 0, "", {} },
    { "compare", "Compare (Dry)", Kind::toggle, 0, 1, 1, 1, 0, "", {} },
    { "quality", "Quality", Kind::choice, 0, 2, 1, 1, 0, "", { "Standard", "2x", "4x" }, false },
    { "key", "Key Input", Kind::toggle, 0, 1, 1, 1, 0, "", {} },
};
} // namespace expected

// Plain value -> text, as the host shows it.
namespace expected
{
struct ValueText
{
    const char* id;
    float value;
    const char* text;
};

// Many samples sit on the edges of the formatting. Rate shows two decimals below 1 and one from
// there on, so 0.999 reads "1.00 Hz" but 1.0 reads "1.0 Hz". Center is shown as its frequency, 80
// * 50^(value / 100). Tone rounds halves to even: both 1.5 and 2.5 give "Thin 2".
inline const std::vector<ValueText> kValueTexts = {
    { "rate", 0.35f, "0.35 Hz" },   { "rate", 0.999f, "1.00 Hz" },  { "rate", 1.0f, "1.0 Hz" },
    { "rate", 10.0f, "10.0 Hz" },   { "center", 0, "80 Hz" },       { "center", 45, "465 Hz" },
    { "center", 64.5f, "998 Hz" },  { "center", 64.6f, "1.0 kHz" }, { "center", 100, "4.0 kHz" },
    { "feedback", 45, "+45%" },     { "feedback", 0, "0%" },        { "feedback", -95, "-95%" },
    { "feedback", 0.3f, "+0.3%" },  { "feedback", -0.5f, "-0.5%" }, { "depth", 70, "70%" },
    { "depth", 12.5f, "12.5%" },    { "mix", 0.1f, "0.1%" },        { "stereo", 90, "90\xc2\xb0" },
    { "stereo", 179, "179\xc2\xb0" }, { "tone", -20, "Dark 20" },    { "tone", 0.5f, "Neutral" },
    { "tone", -0.5f, "Neutral" },   { "tone", 1.5f, "Thin 2" },     { "tone", 2.5f, "Thin 2" },
    { "tone", 100, "Thin 100" },    { "output", 0, "0.0 dB" },      { "output", -24, "-24.0 dB" },
    { "output", 6, "6.0 dB" },
};
} // namespace expected
