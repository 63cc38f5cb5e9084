/*
 * Runs the statetext functions over tables of text paired with the expected answer. The first
 * three tests take one check each: UTF-8, the permitted subset of XML, and nesting depth. The
 * fourth goes through readXml, which has to return a tree for good text and null for text that
 * such a check or the size limit refuses. The last covers reading numbers, including exponents far
 * out of range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "state/StateText.h"

using namespace std::string_literals;

TEST (StateText, Utf8MustBeWellFormed)
{
    // A hex escape takes in every hex digit that follows it; "\xe1rS" works because r is not one.
    // The limits are tested from both sides: F4 8F BF BF is U+10FFFF, and F4 90 80 80 would be
    // U+110000. C0 AF would decode to 2F, which has a one-byte form, and ED A0 80 to D800.
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain ASCII <PARAM id=\"mix\"/>", true },
        { "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8 \xf4\x8f\xbf\xbf", true },  // é € 🎸 U+10FFFF
        { "\xff", false },
        { "\x80", false },                // a continuation byte alone
        { "\xc3", false },                // cut off by the end
        { "\xe1rS", false },              // cut off by other characters
        { "\xc0\xaf", false },            // overlong '/'
        { "\xe0\x80\xaf", false },        // overlong '/'
        { "\xed\xa0\x80", false },        // a surrogate
        { "\xf4\x90\x80\x80", false },    // beyond U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "ok\xe2\x82", false },
    };

    for (const auto& [text, valid] : cases)
        EXPECT_EQ (statetext::isValidUtf8 (text), valid) << text;
}

TEST (StateText, OnlyTheXmlAStateIsWrittenIn)
{
    // Only one declaration at the start, elements, attributes, text and references pass. A numeric
    // reference must also name a permitted character, and its value must not wrap while it is
    // being read: 0x7FFFFFFF is already the largest signed 32-bit number, and 123456789 lies far
    // above 0x10FFFF.
    const std::pair<std::string, bool> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <S><PARAM id=\"a\" value=\"1.0\"/></S>", true },
        { "  <?xml version=\"1.0\"?><S/>", true },
        { "<S/>", true },
        { "<S name=\"R&amp;B &lt;&gt; &quot;&apos; &#10;&#x1F3B8;\"/>", true },
        { "<?xml version=\"1.0\"", false },                 // a declaration never closed
        { "<S><?pi?>text</S>", false },                    // a processing instruction after the start
        { "<S><!-- note --></S>", false },
        { "<S><![CDATA[x]]></S>", false },
        { "<!DOCTYPE S [<!ENTITY a \"b\">]><S>&a;</S>", false },
        { "<S v=\"&#x4", false },                          // a reference cut off by the end
        { "<S v=\"&#x4\"/>", false },                      // ... or by other characters
        { "<S v=\"&#;\"/>", false },
        { "<S v=\"&#0;\"/>", false },                      // characters XML does not allow
        { "<S v=\"&#xD800;\"/>", false },
        { "<S v=\"&#x110000;\"/>", false },
        { "<S v=\"&#x7FFFFFFF;\"/>", false },
        { "<S v=\"&#123456789;\"/>", false },
        { "<S v=\"&nbsp;\"/>", false },                    // named entities beyond XML's five
        { "<S v=\"a & b\"/>", false },
    };

    for (const auto& [text, plain] : cases)
        EXPECT_EQ (statetext::isPlainXml (text), plain) << text;
}

TEST (StateText, NestingIsCountedWithoutRecursionAsTheParserReadsIt)
{
    // Wraps the inner text in the given number of elements: deep (2, "<b/>") gives
    // <a><a><b/></a></a>.
    const auto deep = [] (int levels, const std::string& inner = "") {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        text += inner;
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };

    // The case with quoted '<' leaves its first tag open, so it reaches 1 + (kMaxDepth - 1)
    // levels, exactly the limit; counting anything in the quotes would exceed it. It also shows
    // that elements still open at the end are not refused here. In the case with </b x="> the tag
    // ends inside the quotes, so <c> opens a level and the next kMaxDepth make one too many.
    const std::pair<std::string, bool> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <S a=\"1\"><P id=\"x\" value=\"2\"/>text</S>", true },
        { deep (statetext::kMaxDepth), true },
        { deep (statetext::kMaxDepth, "<b/>"), true },                   // an empty element opens no level
        { deep (statetext::kMaxDepth + 1), false },
        { deep (statetext::kMaxDepth, "<b>"), false },                   // ... unless it is left open
        { "<a></a>" + deep (statetext::kMaxDepth), true },              // levels closed again do not count
        { "<a v=\"<b><c>\" w='\"<d>'>" + deep (statetext::kMaxDepth - 1), true },  // '<' inside quotes
        { "<a v=\"x>" + deep (statetext::kMaxDepth), false },           // ... and a quote never closed
        { "<a></b x=\"><c>\">" + deep (statetext::kMaxDepth), false },  // a closing tag ends at its first '>'
        { "</a>", false },                                                // closed more than opened
        { "<a v=1/>", false },                                            // what a writer never writes
        { "<a v=\"1\"w=\"2\"/>", false },
        { "<a v/>", false },
        { "< a/>", false },
        { "<a>1 < 2</a>", false },
        { "<a", false },
    };

    for (const auto& [text, shallow] : cases)
        EXPECT_EQ (statetext::isShallow (text), shallow) << text;
}

TEST (StateText, OnlyCheckedTextReachesTheParser)
{
    const std::string state = "<?xml version=\"1.0\"?> <S><P id=\"x\" value=\"2\"/></S>";
    const auto xml = statetext::readXml (state);
    // Ends the test on null, since the next line dereferences the result.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("P")->getStringAttribute ("value"), "2");

    // Well formed, and nine characters over kMaxBytes with its tag, so that only the size can be
    // the reason to refuse it.
    const std::string large = "<S v=\"" + std::string (statetext::kMaxBytes, 'x') + "\"/>";
    // The s suffix makes each entry a std::string, as the list needs a single type. The message is
    // cut to 40 characters because two of the texts are very long.
    for (const auto& rejected : { "<S>\xff</S>"s, "<S><!-- note --></S>"s, "<S>" + std::string (20000, '<') + "</S>", large })
        EXPECT_EQ (statetext::readXml (rejected), nullptr) << rejected.substr (0, 40);
}

TEST (StateText, NumbersReadAsJuceReadsThemWithoutOverflowing)
{
    // The comparison is exact, without tolerance: the result must be the same double as the
    // literal. Text after a number is ignored, and text without one reads as 0.
    const std::pair<std::string, double> cases[] = {
        { "12.30000019073486", 12.30000019073486 },
        { "0.3499999940395355", 0.3499999940395355 },
        { "-95.0", -95.0 },
        { "5", 5.0 },
        { "  +33.5", 33.5 },
        { "1e2", 100.0 },
        { "2.5E-1", 0.25 },
        { "7 and more", 7.0 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "-", 0.0 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (statetext::readNumber (text), value) << text;

    // This exponent does not fit a 32-bit int, so it has to end at infinity rather than wrap to
    // some finite value.
    EXPECT_EQ (statetext::readNumber ("1e99999999999"), INFINITY);
    EXPECT_EQ (statetext::readNumber ("-1e400"), -INFINITY);
    // The same in the other direction: too small for a double ends at 0.
    EXPECT_EQ (statetext::readNumber ("1e-99999999999"), 0.0);
    // NaN is not equal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE (std::isnan (statetext::readNumber ("nan")));
}
