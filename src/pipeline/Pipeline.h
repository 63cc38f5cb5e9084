#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <optional>

#include "engine/SampleLoop.h"
#include "parameters/ParameterTable.h"
#include "pipeline/Feed.h"
#include "pipeline/InputStage.h"
#include "pipeline/OutputStage.h"
#include "pipeline/Oversampler.h"
#include "pipeline/QualitySwitch.h"
#include "pipeline/RealtimeAsyncUpdater.h"

// One block's audio as a host hands it over: the channels of the main input, of the key and of the
// output. They may be the same memory (a host processes in place, and may share channels between
// buses): each sample of the inputs is read before the output at its place is written.
struct HostAudio
{
    const float* const* input = nullptr;
    int inputChannels = 0;
    const float* const* key = nullptr;  // none: no key bus, or one switched off
    int keyChannels = 0;
    float* const* output = nullptr;
    int outputChannels = 0;
    int samples = 0;
    bool silent = false;  // the host flagged the input as silence, whatever its memory holds
};

// Where the host's song is. A tempo that is no tempo (zero, negative, not finite) counts as none, and
// a position that is no number as none.
struct Transport
{
    double bpm = 120.0;
    std::optional<double> beats;  // quarter notes from the song's start, while it plays

    static Transport of (std::optional<double> tempo, bool playing, std::optional<double> position);

    // The same song `samples` later at `rate`.
    Transport after (int samples, double rate) const;
};

// The road of one block, from the host's input to its output, without the host: the input cleaned
// and measured, the key's detector signal, the quality and its switch, the phaser engine (up- and
// down-sampled at 2x and 4x), gain match, compare and output gain, and what the panel reads. A block
// longer than the buffers (the prepared size, and at least 8192 samples) is cut into pieces, each a
// block of its own, so nothing grows on the audio thread whatever a host sends. The audio thread
// never locks or allocates here.
class Pipeline
{
public:
    // tellHost hears of a new latency on the message thread, when a quality switch on the audio
    // thread has changed it.
    explicit Pipeline (std::function<void (int latency)> tellHost);

    // A run at this rate (a host's that is no rate: 48 kHz) in blocks of up to maxBlock samples, with
    // these parameters: the quality they ask for at once, everything that carries from block to block
    // back to its start. Buffers only grow: preparing again for the same or a smaller block allocates
    // nothing.
    void prepare (double sampleRate, int maxBlock, const params::Values&);

    void process (const HostAudio&, const params::Values&, const Transport&);

    // The delay the road adds now, in host samples.
    int latency() const { return latencyNow.load (std::memory_order_relaxed); }

    // The longest piece a block is cut into.
    int capacity() const { return longest; }

    Feed feed;

    // The filters 2x and 4x run on (takes effect at the next prepare); for measuring one against
    // the other.
    void useOversamplingFilter (Oversampler::Filter);

private:
    struct Peaks
    {
        float input = 0.0f, output = 0.0f;
    };

    // A piece no longer than the capacity, through the whole road.
    Peaks run (const HostAudio&, const params::Values&, const Transport&);

    // The road at the rate it runs at, in place on the wet channels: the sample loop (its detectors
    // reading `detector`), then the output stage against the dry channels. Returns the peak of what
    // it wrote.
    float runLoop (float* wetL, float* wetR, const float* dryL, const float* dryR, ph::Detector detector, int n,
                   double drySquares, bool clipped, const ph::LoopConstants&, const OutputStage::Listening&);

    // The same road at 2x or 4x on the work buffer: up-sampled, run, down-sampled. With `keyed` the
    // key is up-sampled by the same filters for the detectors.
    void runOversampled (int n, bool keyed, bool clipped, const ph::LoopConstants&, const OutputStage::Listening&);

    // Everything that depends on the rate the road runs at: the host's rate times the quality's factor.
    void setQuality (int quality);

    static OutputStage::Listening listeningOf (const params::Values&);

    double hostRate = 48000.0;
    int activeQuality = 0;  // Standard (0), 2x (1) or 4x (2): the quality the road runs at now
    QualitySwitch qualitySwitch;
    Oversampler oversampler;
    Oversampler keyOversampler;  // its up-sampling alone, for the key
    bool keyFollowed = false;    // whether the last block's detectors read the key

    // The sample loop's state: the cascades, envelopes, smoothers, tone filters, the control clock
    // and the motion.
    ph::LoopState loop;
    OutputStage outputStage;

    int longest = 0;
    juce::AudioBuffer<float> dryBuffer, workBuffer, keyBuffer;  // two sides, the capacity long
    juce::AudioBuffer<float> overDry;  // the up-sampled input, for the compare and the gain match

    // The host hears of a new latency on the message thread: the audio thread only asks (lock-free).
    std::atomic<int> latencyNow { 0 };
    std::function<void (int)> tellHost;
    RealtimeAsyncUpdater latencyNews { [this] {
        if (tellHost)
            tellHost (latency());
    } };
};
