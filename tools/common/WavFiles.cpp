/*
 * Moves whole sound files between disk and memory. libsndfile works on interleaved samples while
 * callers hold one vector per channel, so both directions pass through a temporary interleaved
 * buffer. Neither function ends the process: the callers decide what a failure means. The file
 * handle is closed before the failure returns that follow a successful open.
 */
#include "WavFiles.h"

#include <sndfile.h>

namespace wavfiles
{
std::optional<Audio> read (const std::string& path, std::string& error)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        error = "cannot read '" + path + "': " + sf_strerror (nullptr);
        return std::nullopt;
    }
    // Checked before the casts and allocations below: 2^28 frames still fit an int, and the buffer
    // is sized from these header values.
    if (info.frames <= 0 || info.frames > (1 << 28) || info.channels < 1)
    {
        sf_close (file);
        error = "'" + path + "' holds no usable audio";
        return std::nullopt;
    }

    Audio audio;
    audio.channels = info.channels;
    audio.frames = (int) info.frames;
    audio.rate = info.samplerate;
    std::vector<float> interleaved ((size_t) audio.frames * (size_t) audio.channels);
    const auto got = sf_readf_float (file, interleaved.data(), audio.frames);
    sf_close (file);
    if (got != audio.frames)
    {
        error = "'" + path + "' is shorter than its header says";
        return std::nullopt;
    }

    audio.data.assign ((size_t) audio.channels, std::vector<float> ((size_t) audio.frames));
    // Frame i of channel ch lies at i * channels + ch, so in a stereo file the right sample of
    // frame 3 is at index 7.
    for (size_t i = 0; i < (size_t) audio.frames; ++i)
        for (size_t ch = 0; ch < (size_t) audio.channels; ++ch)
            audio.data[ch][i] = interleaved[i * (size_t) audio.channels + ch];
    return audio;
}

bool write (const std::string& path, const std::vector<std::vector<float>>& channels, double rate,
            std::string& error)
{
    SF_INFO info {};
    info.channels = (int) channels.size();
    info.samplerate = (int) rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        error = "cannot write '" + path + "': " + sf_strerror (nullptr);
        return false;
    }

    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved (frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t ch = 0; ch < channels.size(); ++ch)
            interleaved[i * channels.size() + ch] = channels[ch][i];
    // A short count means that not all frames were written, which counts as failure.
    const bool written = sf_writef_float (file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
    sf_close (file);
    if (! written)
        error = "cannot write '" + path + "'";
    return written;
}
} // namespace wavfiles
