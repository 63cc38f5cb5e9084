#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

// What the state fuzzers judge a blob by, from its raw bytes alone and independently of the reader:
// without the envelope's magic number, or without our root tag anywhere in it, it cannot be a state
// of ours, whatever else it holds (a wrapper's private data after it is not part of our state).
namespace fuzzing
{
inline bool cannotBeOurState (const uint8_t* data, size_t size)
{
    if (size < 8 || std::memcmp (data, "VC2!", 4) != 0)
        return true;

    constexpr std::string_view tag = "tavrophaserstate";
    const auto* end = data + size;
    return std::search (data, end, tag.begin(), tag.end(),
                        [] (uint8_t a, char b) { return std::tolower (a) == b; }) == end;
}
} // namespace fuzzing
