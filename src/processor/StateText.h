#pragma once

#include <string_view>

// The text of a saved state, checked before JUCE's XML parser sees it, and its numbers, read without
// JUCE's number reader. Fuzzing found the parser reading past the end of its buffer on broken UTF-8
// and on a character reference cut off by the end of the text, and never returning on a processing
// instruction followed by text; the number reader overflows an int on a long exponent. No state of
// ours holds any of these: it is what JUCE's XML writer writes.
namespace statetext
{
// Well-formed UTF-8: whole sequences, no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8 (std::string_view text);

// The XML a writer of states produces: an optional XML declaration at the start and no other
// processing instruction or "<!" construct (comment, CDATA, DOCTYPE), every '&' beginning one of the
// five named references or a numeric reference to a character XML allows.
bool isPlainXml (std::string_view text);

// A number as JUCE's reader takes it (spaces, a sign, a decimal number, anything after it ignored;
// no number at all is zero), exactly for every number JUCE writes. Too large for a double it is
// infinite, too small zero.
double readNumber (std::string_view text);
} // namespace statetext
