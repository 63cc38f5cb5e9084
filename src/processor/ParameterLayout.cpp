/*
 * Builds the processor's parameter list and the texts that go with its float parameters.
 * createLayout adds the parameters in the order of params::Index, takes their IDs from
 * params::kIds and gives each float parameter one of the text functions as a plain function
 * pointer. Those functions keep no state and take plain values, not normalised ones.
 */
#include "processor/PhaserProcessor.h"

#include <cmath>

namespace params
{
namespace
{
// Nearest integer, ties to even (0.5 and -0.5 give 0, 2.5 gives 2).
int nearestInt (float v) { return (int) std::nearbyint (v); }

// Values stored on a 0.1 grid come back from float arithmetic as, say, 0.300003; show them as the
// grid value the user set. Adding 0.0 turns a negative zero into zero.
double onTenthGrid (float v) { return std::nearbyint ((double) v * 10.0) / 10.0 + 0.0; }
} // namespace

juce::String percentText (float value, int)
{
    // With 0 decimal places JUCE fixes no digit count, so the tenth appears only when there is
    // one: 50 gives "50%", 12.5 gives "12.5%".
    return juce::String (onTenthGrid (value), 0) + "%";
}

juce::String rateText (float value, int)
{
    // Slow rates need the second decimal to be told apart: 0.35 gives "0.35 Hz", 2.5 gives "2.5
    // Hz".
    return juce::String (value, value < 1.0f ? 2 : 1) + " Hz";
}

juce::String centerText (float value, int)
{
    // The 0 to 100 position maps exponentially onto 80 Hz to 4 kHz, so equal steps are equal
    // musical intervals: 0 gives 80 Hz, 50 about 566 Hz, 100 gives 4000 Hz, shown as "4.0 kHz".
    const float hz = 80.0f * std::pow (50.0f, value / 100.0f);

    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";

    return juce::String (nearestInt (hz)) + " Hz";
}

juce::String signedPercentText (float value, int)
{
    // Only the plus is added here, as percentText brings its own minus: 45 gives "+45%", -20 gives
    // "-20%", 0 stays "0%".
    return juce::String (value > 0.0f ? "+" : "") + percentText (value, 0);
}

juce::String degreesText (float value, int)
{
    // The symbol is two bytes of UTF-8, so it must go through CharPointer_UTF8; a plain char
    // string is taken as ASCII.
    return juce::String (nearestInt (value)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String toneText (float value, int)
{
    // Rounding comes before the sign test, so values that round to zero, such as -0.4, read
    // "Neutral" and never "Dark 0".
    const int n = nearestInt (value);

    if (n == 0)
        return "Neutral";

    return n > 0 ? "Thin " + juce::String (n) : "Dark " + juce::String (-n);
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

} // namespace params

// The order of the add calls is the order the host sees and matches params::Index, so a new
// parameter needs the same place in both.
juce::AudioProcessorValueTreeState::ParameterLayout PhaserProcessor::createLayout()
{
    using namespace juce;
    using Range = NormalisableRange<float>;

    AudioProcessorValueTreeState::ParameterLayout layout;

    auto id = [] (params::Index index) { return ParameterID { params::kIds[index], 1 }; };

    auto choice = [&] (params::Index index, const char* name, const StringArray& items, int defaultItem) {
        layout.add (std::make_unique<AudioParameterChoice> (id (index), name, items, defaultItem));
    };

    auto toggle = [&] (params::Index index, const char* name) {
        layout.add (std::make_unique<AudioParameterBool> (id (index), name, false));
    };

    auto number = [&] (params::Index index, const char* name, Range range, float defaultValue,
                       const AudioParameterFloatAttributes& attributes) {
        layout.add (std::make_unique<AudioParameterFloat> (id (index), name, range, defaultValue, attributes));
    };

    auto withText = [] (const char* label, String (*text) (float, int)) {
        return AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (text);
    };

    const auto percent = withText ("%", params::percentText);

    choice (params::mode, "Mode", { "Classic", "Dual", "Barber" }, 0);
    // The default is an item index: 2 selects "8". currentParams looks the index up in
    // ph::kStageCounts, so the items must stay in that table's order.
    choice (params::stages, "Stages", { "4", "6", "8", "12", "16", "24" }, 2);
    // The skew of 0.3 gives slow rates more of the travel: the halfway point is 0.02 + 9.98 *
    // 0.5^(1/0.3), about 1 Hz.
    number (params::rate, "Rate", Range (0.02f, 10.0f, 0.001f, 0.3f), 0.35f, withText ("Hz", params::rateText));
    toggle (params::sync, "Sync");
    choice (params::div, "Sync Rate", { "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16" }, 2);
    choice (params::shape, "Shape", { "Sine", "Triangle", "Analog", "Random", "Envelope" }, 0);
    number (params::depth, "Depth", Range (0.0f, 100.0f, 0.1f), 70.0f, percent);
    // The stored value is a position, not a frequency; centerText shows the default 45 as "465
    // Hz".
    number (params::center, "Center", Range (0.0f, 100.0f, 0.1f), 45.0f, withText ("", params::centerText));
    number (params::feedback, "Feedback", Range (-95.0f, 95.0f, 0.1f), 45.0f,
            withText ("%", params::signedPercentText));
    number (params::spread, "Spread", Range (0.0f, 100.0f, 0.1f), 25.0f, percent);
    number (params::warmth, "Warmth", Range (0.0f, 100.0f, 0.1f), 30.0f, percent);
    number (params::stereo, "Stereo", Range (0.0f, 180.0f, 1.0f), 90.0f, withText ("deg", params::degreesText));
    choice (params::direction, "Barber Direction", { "Up", "Down" }, 0);
    number (params::tone, "Tone", Range (-100.0f, 100.0f, 0.1f), -20.0f, withText ("", params::toneText));
    number (params::duck, "Duck", Range (0.0f, 100.0f, 0.1f), 0.0f, percent);
    number (params::mix, "Mix", Range (0.0f, 100.0f, 0.1f), 50.0f, percent);
    number (params::output, "Output", Range (-24.0f, 24.0f, 0.1f), 0.0f, withText ("dB", params::decibelText));
    toggle (params::gainMatch, "Gain Match");
    toggle (params::compare, "Compare (Dry)");

    // Not automatable: it changes the latency the host compensates.
    layout.add (std::make_unique<AudioParameterChoice> (
        id (params::quality), "Quality", StringArray { "Standard", "2x", "4x" }, 0,
        AudioParameterChoiceAttributes().withAutomatable (false)));

    // The envelope and the ducking follow the key input instead of the input itself.
    toggle (params::key, "Key Input");

    return layout;
}
