/*
 * Puts outside text through a chain of checks before the XML parser gets it, and reads numbers
 * from text. The checks in readXml build on each other: the size limit bounds the work,
 * isValidUtf8 makes sure of whole sequences, isPlainXml rules out comments and CDATA, and
 * isShallow can then treat every '<' it reaches as the start of a tag. readNumber stands apart and
 * gives zero where it finds no number. Nothing is kept between calls.
 */
#include "state/StateText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace statetext
{
bool isValidUtf8 (std::string_view text)
{
    const auto byte = [&text] (size_t i) { return (unsigned char) text[i]; };
    const auto isContinuation = [] (unsigned char b) { return (b & 0xc0) == 0x80; };

    for (size_t i = 0; i < text.size();)
    {
        const auto lead = byte (i);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // How many bytes follow, and the range the first of them must lie in (narrower after some
        // leads, which rules out overlong forms, surrogates and code points beyond U+10FFFF).
        size_t following = 0;
        unsigned char low = 0x80, high = 0xbf;

        // The euro sign, E2 82 AC, has two following bytes and the default range: 82 is tested
        // against low and high, AC by the loop, and i moves on by three. C0, C1, F5 and above, and
        // a continuation byte without a lead fall through to false.
        if (lead >= 0xc2 && lead <= 0xdf)      following = 1;
        else if (lead == 0xe0)                 following = 2, low = 0xa0;
        else if (lead == 0xed)                 following = 2, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef) following = 2;
        else if (lead == 0xf0)                 following = 3, low = 0x90;
        else if (lead >= 0xf1 && lead <= 0xf3) following = 3;
        else if (lead == 0xf4)                 following = 3, high = 0x8f;
        else                                   return false;

        // i + following is the index of the sequence's last byte, so a lone C3 as the whole text
        // (0 + 1 >= 1) fails here before byte (i + 1) is read.
        if (i + following >= text.size() || byte (i + 1) < low || byte (i + 1) > high)
            return false;

        for (size_t k = 2; k <= following; ++k)
            if (! isContinuation (byte (i + k)))
                return false;

        i += following + 1;
    }
    return true;
}

bool isCharacterReference (std::string_view text)
{
    for (std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (text.substr (0, named.size()) == named)
            return true;

    const bool hex = text.substr (0, 3) == "&#x" || text.substr (0, 3) == "&#X";
    if (! hex && text.substr (0, 2) != "&#")
        return false;

    const auto digits = text.substr (hex ? 3 : 2);
    const auto semicolon = digits.find (';');
    // Eight digits fit 32 bits in either base (FFFFFFFF, or 99999999 in decimal), so the
    // conversion below cannot overflow.
    if (semicolon == std::string_view::npos || semicolon == 0 || semicolon > 8)
        return false;

    std::uint32_t code = 0;
    const auto* end = digits.data() + semicolon;
    const auto [next, error] = std::from_chars (digits.data(), end, code, hex ? 16 : 10);

    // What XML allows in a document: tab, line feed, carriage return and from the space onwards,
    // but not the surrogates and the two non-characters at the end of the first plane.
    const bool allowed = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
                      || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
    // from_chars stops at the first character that is no digit: "&#65x;" converts the 65 but
    // leaves next short of end, and is refused.
    return error == std::errc() && next == end && allowed;
}

bool isPlainXml (std::string_view text)
{
    constexpr auto none = std::string_view::npos;
    // For blank text find_first_not_of gives npos, on which substr would throw; the clamp leaves
    // an empty rest instead, which passes.
    auto rest = text.substr (std::min (text.find_first_not_of (" \t\r\n"), text.size()));

    if (rest.substr (0, 2) == "<?")
    {
        const auto declarationEnd = rest.find ("?>");
        if (declarationEnd == none)
            return false;
        rest.remove_prefix (declarationEnd + 2);
    }

    if (rest.find ("<?") != none || rest.find ("<!") != none)
        return false;

    for (auto amp = rest.find ('&'); amp != none; amp = rest.find ('&', amp + 1))
        if (! isCharacterReference (rest.substr (amp)))
            return false;

    return true;
}

bool isShallow (std::string_view text)
{
    constexpr auto none = std::string_view::npos;
    const auto n = text.size();
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isNameChar = [] (char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    };
    // Returns n at the latest, so the substr calls at that index cannot throw; at the end of the
    // text they give an empty view that matches no token.
    auto skip = [&] (size_t i, auto&& what) {
        while (i < n && what (text[i]))
            ++i;
        return i;
    };

    // The declaration (isPlainXml has seen that it is closed).
    size_t i = skip (0, isSpace);
    if (text.substr (i, 2) == "<?")
    {
        i = text.find ("?>", i);
        if (i == none)
            return false;
        i += 2;
    }

    int depth = 0;
    while ((i = text.find ('<', i)) != none)
    {
        // A closing tag: the parser skips to its '>' without reading the name.
        if (text.substr (i, 2) == "</")
        {
            i = text.find ('>', i);
            if (i == none || --depth < 0)
                return false;
            ++i;
            continue;
        }

        // An opening tag: a name, attributes each after a space, then "/>" or '>' (one level deeper).
        const auto name = i + 1;
        i = skip (name, isNameChar);
        if (i == name)
            return false;

        for (;;)
        {
            const auto gap = i;
            i = skip (i, isSpace);

            if (text.substr (i, 2) == "/>")
            {
                i += 2;
                break;
            }
            if (text.substr (i, 1) == ">")
            {
                // Only a tag that stays open counts: the 33rd open element fails, while a "/>" tag
                // inside 32 open ones passes.
                if (++depth > kMaxDepth)
                    return false;
                ++i;
                break;
            }

            const auto attribute = i;
            i = skip (i, isNameChar);
            // gap == attribute means that no space came before the name, as in a="1"b="2". The
            // last test keeps the read of text[i + 1] inside the text.
            if (gap == attribute || i == attribute || text.substr (i, 1) != "=" || i + 1 >= n)
                return false;

            const char quote = text[i + 1];
            // The value ends only at the kind of quote that opened it, so it may hold '>' or the
            // other quote without ending the tag.
            const auto closing = quote == '"' || quote == '\'' ? text.find (quote, i + 2) : none;
            if (closing == none)
                return false;
            i = closing + 1;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> readXml (std::string_view text)
{
    if (text.size() > kMaxBytes || ! isValidUtf8 (text) || ! isPlainXml (text) || ! isShallow (text))
        return {};

    // The size limit also keeps the cast to int in range. The parser can still return nullptr for
    // text that passed the checks.
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

double readNumber (std::string_view text)
{
    text.remove_prefix (std::min (text.find_first_not_of (" \t\r\n"), text.size()));
    const bool negative = ! text.empty() && text.front() == '-';

    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix (1);

    double value = 0.0;
    const auto [next, error] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (error == std::errc::result_out_of_range)  // too large, or (with a negative exponent) too small
    {
        // A range error leaves value untouched, so the exponent's sign decides: "-1e999" gives
        // minus infinity, "1e-999" zero. Only the matched characters are searched, so an "e-" in
        // the ignored text after the number has no effect.
        const auto number = text.substr (0, (size_t) (next - text.data()));
        const bool tiny = number.find ("e-") != std::string_view::npos || number.find ("E-") != std::string_view::npos;
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }

    if (error != std::errc())
        return 0.0;

    return negative ? -value : value;
}
} // namespace statetext
