/*
 * Converts plain parameter values to display text and parses typed text back. Both directions take
 * the parameter's table row and switch on its Text; choices and toggles leave the switch and are
 * handled by Kind after it. Parsing goes through one strict number reader, which gets the text
 * once its unit or word has been taken off, and nothing comes back when no form matches. The
 * panel's captions and status words come from the same rows.
 */
#include "parameters/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace params
{
namespace
{
// Nearest integer, ties to even (0.5 and -0.5 give 0, 2.5 gives 2).
int nearestInt (float v) { return (int) std::nearbyint (v); }

// Values stored on a 0.1 grid come back from float arithmetic as, say, 0.300003; show them as the
// grid value the user set. Adding 0.0 turns a negative zero into zero.
double onTenthGrid (float v) { return std::nearbyint ((double) v * 10.0) / 10.0 + 0.0; }

// The sweep centre's frequency for its plain value (0 to 100), and back.
float centreHz (float plain) { return 80.0f * std::pow (50.0f, plain / 100.0f); }
// Inverts centreHz by logarithm, so hz must be above zero, which fromText checks before it calls.
// 465 Hz gives about 44.99; anything below 80 Hz or above 4000 Hz lands outside 0 to 100.
float centreOf (double hz) { return (float) (100.0 * std::log (hz / 80.0) / std::log (50.0)); }

// Two UTF-8 bytes but a single character, so fromText removes it by dropping one.
const juce::String degreeSign (juce::CharPointer_UTF8 ("\xc2\xb0"));

// Zero places here means no fixed number of decimals: 45 reads 45% and 12.5 reads 12.5%.
juce::String percentText (float value) { return juce::String (onTenthGrid (value), 0) + "%"; }

// A whole-text decimal number: a sign, digits with a point and an exponent, spaces around it.
std::optional<double> number (const juce::String& text)
{
    const auto t = text.trim();
    // getDoubleValue would accept a leading number and ignore letters after it, so text with
    // foreign characters or without a digit is turned away first.
    if (t.isEmpty() || ! t.containsOnly ("+-0123456789.eE") || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;
    // Taking off every leading sign shows how many there were: "-5" loses one and passes, "+-5"
    // loses two and is refused. What follows must be a digit or a point, so "e5" is refused as
    // well.
    const auto body = t.trimCharactersAtStart ("+-");
    if (t.length() - body.length() > 1 || ! (juce::CharacterFunctions::isDigit (body[0]) || body[0] == '.'))
        return std::nullopt;
    const double v = t.getDoubleValue();
    return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
}

// The number before a unit, if the text ends with it (letter case not counted) or has no unit.
std::optional<double> numberWithUnit (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim();
    // Text with some other unit keeps its letters and fails in number: "5 dB" read as a percentage
    // gives nothing.
    if (unit.isNotEmpty() && t.endsWithIgnoreCase (unit))
        return number (t.dropLastCharacters (unit.length()));
    return number (t);
}
} // namespace

juce::String toText (Index index, float value)
{
    const auto& r = row (index);
    switch (r.text)
    {
        case Text::percent: return percentText (value);
        // Only the plus has to be added, since the number brings its own minus.
        case Text::signedPercent: return juce::String (value > 0.0f ? "+" : "") + percentText (value);
        // Slow rates need the second decimal: 0.35 reads 0.35 Hz, while 1 reads 1.0 Hz.
        case Text::hertz: return juce::String (value, value < 1.0f ? 2 : 1) + " Hz";
        case Text::centre:
        {
            const float hz = centreHz (value);
            if (hz >= 1000.0f)
                return juce::String (hz / 1000.0f, 1) + " kHz";
            return juce::String (nearestInt (hz)) + " Hz";
        }
        case Text::degrees: return juce::String (nearestInt (value)) + degreeSign;
        case Text::tone:
        {
            // Rounded before the word is chosen, so -0.4 reads Neutral and not Dark 0.
            const int n = nearestInt (value);
            if (n == 0)
                return "Neutral";
            return n > 0 ? "Thin " + juce::String (n) : "Dark " + juce::String (-n);
        }
        case Text::decibels: return juce::String (value, 1) + " dB";
        case Text::plain: break;
    }

    if (r.kind == Kind::toggle)
        return value > 0.5f ? "On" : "Off";
    // choiceIndex keeps the index inside the list, so NaN or a negative value shows the first item
    // and too large a value the last.
    if (r.kind == Kind::choice)
        return r.choices[(size_t) choiceIndex (value, (int) r.choices.size() - 1)].name;
    return juce::String (value);
}

std::optional<float> fromText (Index index, const juce::String& text)
{
    const auto& r = row (index);
    const auto t = text.trim();
    auto plain = [] (std::optional<double> v) { return v ? std::optional<float> ((float) *v) : std::nullopt; };

    switch (r.text)
    {
        case Text::percent:
        case Text::signedPercent: return plain (numberWithUnit (t, "%"));
        case Text::hertz: return plain (numberWithUnit (t, "Hz"));
        case Text::decibels: return plain (numberWithUnit (t, "dB"));
        case Text::degrees:
            // The sign is tried first, then the letters "deg" or a bare number.
            return plain (t.endsWith (degreeSign) ? number (t.dropLastCharacters (1)) : numberWithUnit (t, "deg"));
        case Text::centre:
        {
            // kHz has to be tried before Hz because it ends in the same letters: "1 kHz" would
            // otherwise leave "1 k", which is no number. Zero and negative frequencies have no
            // logarithm and give nothing.
            if (const auto kHz = t.endsWithIgnoreCase ("kHz") ? number (t.dropLastCharacters (3)) : std::nullopt)
                return *kHz > 0.0 ? std::optional<float> (centreOf (*kHz * 1000.0)) : std::nullopt;
            if (const auto hz = t.endsWithIgnoreCase ("Hz") ? number (t.dropLastCharacters (2)) : std::nullopt)
                return *hz > 0.0 ? std::optional<float> (centreOf (*hz)) : std::nullopt;
            return plain (number (t));
        }
        case Text::tone:
        {
            if (t.equalsIgnoreCase ("Neutral"))
                return 0.0f;
            // The word carries the sign, so "Dark 20" gives -20 and "Dark -5" is refused. A
            // refused text goes on to the bare number below, where its letters fail it again.
            for (const auto& [word, sign] : { std::pair ("Dark", -1.0), std::pair ("Thin", 1.0) })
                if (t.startsWithIgnoreCase (word))
                    if (const auto v = number (t.substring ((int) std::strlen (word))); v && *v >= 0.0)
                        return (float) (sign * *v);
            return plain (number (t));
        }
        case Text::plain: break;
    }

    if (r.kind == Kind::toggle)
    {
        if (t.equalsIgnoreCase ("On"))
            return 1.0f;
        if (t.equalsIgnoreCase ("Off"))
            return 0.0f;
    }
    // Item names come before bare numbers, which matters where the names are digits: for the
    // stages "4" is the first item, value 0, while "5" names no item and is taken as the plain
    // value 5. A toggle has no items and goes straight to the number.
    for (size_t i = 0; i < r.choices.size(); ++i)
        if (t.equalsIgnoreCase (r.choices[i].name))
            return (float) i;
    return plain (number (t));
}

juce::StringArray captions (Index index)
{
    juce::StringArray result;
    for (const auto& choice : row (index).choices)
        result.add (choice.caption != nullptr ? juce::String (choice.caption) : juce::String (choice.name).toUpperCase());
    return result;
}

juce::String statusWord (Index index, int item)
{
    const auto& choices = row (index).choices;
    // The parameter must have choices, as clamp needs an upper bound that is not below zero.
    const auto& choice = choices[(size_t) std::clamp (item, 0, (int) choices.size() - 1)];
    return choice.status != nullptr ? juce::String (choice.status) : captions (index)[(int) (&choice - choices.data())];
}

} // namespace params
