#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

// The text of a saved state, checked before JUCE's XML parser sees it, and its numbers, read without
// JUCE's number reader. Fuzzing found the parser reading past the end of its buffer on broken UTF-8
// and on a character reference cut off by the end of the text, and never returning on a processing
// instruction followed by text; the number reader overflows an int on a long exponent. No state of
// ours holds any of these: it is what JUCE's XML writer writes. JUCE's parser, the copy into the
// parameter tree and the tree's own writer also recurse once per level of nesting, so a text nested
// a few thousand levels deep would run the host's thread out of stack.
namespace statetext
{
// The most a state or preset text may hold, and how many elements may be open at once in it. A
// state of ours is under 2 KB with two levels (the root and its PARAMs).
constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr int kMaxDepth = 32;

// The one way outside text becomes XML (a project's saved state, a preset file): nullptr unless the
// text is at most kMaxBytes, valid UTF-8, plain XML and shallow (all checked without recursion);
// only then does JUCE's parser see it.
std::unique_ptr<juce::XmlElement> readXml (std::string_view text);

// Well-formed UTF-8: whole sequences, no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8 (std::string_view text);

// The XML a writer of states produces: an optional XML declaration at the start and no other
// processing instruction or "<!" construct (comment, CDATA, DOCTYPE), every '&' beginning one of the
// five named references or a numeric reference to a character XML allows.
bool isPlainXml (std::string_view text);

// Whether the text, which starts at an '&', begins with one of the five named references or a
// numeric reference to a character XML allows.
bool isCharacterReference (std::string_view text);

// Elements nested no deeper than kMaxDepth, counted the way JUCE's parser reads them. Anything that is
// not plainly a tag with quoted attributes, a closing tag or text makes it false.
bool isShallow (std::string_view text);

// A number as JUCE's reader takes it (spaces, a sign, a decimal number, anything after it ignored;
// no number at all is zero), exactly for every number JUCE writes. Too large for a double it is
// infinite, too small zero.
double readNumber (std::string_view text);
} // namespace statetext
