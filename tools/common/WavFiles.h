#pragma once

#include <optional>
#include <string>
#include <vector>

// Sound files for our command-line hosts (tavro-lv2host, tavro-clap-host), through libsndfile:
// whole files, one vector of samples per channel.
namespace wavfiles
{
struct Audio
{
    int channels = 0, frames = 0;
    double rate = 0.0;
    std::vector<std::vector<float>> data;
};

// The whole file, or nothing with the reason in `error`: a file libsndfile cannot read, one with no
// frames or more than 2^28 of them (a header that lies), or one shorter than its header says.
std::optional<Audio> read (const std::string& path, std::string& error);

// The channels (all of one length) as a 32-bit float WAV; false with the reason in `error`.
bool write (const std::string& path, const std::vector<std::vector<float>>& channels, double rate,
            std::string& error);
} // namespace wavfiles
