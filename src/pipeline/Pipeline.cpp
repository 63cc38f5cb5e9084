#include "pipeline/Pipeline.h"

#include <cmath>

#include "pipeline/Decibels.h"

namespace
{
// The filters' memories too small to hear go to zero this often, counted from the start: where
// JUCE's filters do it with blocks of 512, and in the same places whatever the blocks.
constexpr int kSnapPeriod = 512;

// What a pipeline is ready for until a host prepares it.
constexpr double kFirstRate = 48000.0;
constexpr int kFirstBlock = 512;

// Blocks up to this long go through whole whatever a host announced (the most hosts and validators
// send); a longer one is cut.
constexpr int kLongestWhole = 8192;

// The largest magnitude of n samples, as juce::AudioBuffer measures it.
float magnitude (const float* samples, int n)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
    return juce::jmax (range.getStart(), -range.getStart(), range.getEnd(), -range.getEnd());
}
} // namespace

Transport Transport::of (std::optional<double> tempo, bool playing, std::optional<double> position)
{
    Transport t;
    if (tempo && *tempo > 0.0 && *tempo < 1.0e4)
        t.bpm = *tempo;
    if (playing && position && std::isfinite (*position))
        t.beats = position;
    return t;
}

Transport Transport::after (int samples, double rate) const
{
    auto later = *this;
    if (beats && samples > 0)
        later.beats = *beats + samples / rate * bpm / 60.0;
    return later;
}

Pipeline::Pipeline (std::function<void (int)> tellHostIn)
    : oversampler (Oversampler::Filter::polyphaseIir)  // as clean as the FIR here, a tenth of its latency and cost
    , keyOversampler (oversampler.filter())
    , tellHost (std::move (tellHostIn))
{
    prepare (kFirstRate, kFirstBlock, params::defaults());
}

void Pipeline::useOversamplingFilter (Oversampler::Filter filter)
{
    if (filter != oversampler.filter())
    {
        oversampler = Oversampler (filter);
        keyOversampler = Oversampler (filter);
    }
}

OutputStage::Listening Pipeline::listeningOf (const params::Values& values)
{
    return { params::isOn (values, params::gainMatch), params::isOn (values, params::compare),
             values[params::output] };
}

//==============================================================================
void Pipeline::prepare (double requestedRate, int maxBlock, const params::Values& values)
{
    const double sampleRate = requestedRate > 0.0 && requestedRate < 1.0e7 ? requestedRate : kFirstRate;
    hostRate = sampleRate;
    feed.sampleRate = sampleRate;

    const int samples = std::max (0, maxBlock);
    oversampler.snapEvery (kSnapPeriod);
    oversampler.prepare (samples);
    keyOversampler.prepare (samples);
    overDry.setSize (2, Oversampler::factor (Oversampler::kQualities - 1) * oversampler.maxBlock(), false, false,
                     true);
    longest = std::max ({ longest, samples, kLongestWhole });
    for (auto* b : { &dryBuffer, &workBuffer, &keyBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() < longest)
            b->setSize (2, longest, false, false, true);

    setQuality (params::choiceIndex (values, params::quality));
    qualitySwitch.prepare (sampleRate, oversampler.latency (activeQuality));
    latencyNow.store (oversampler.latency (activeQuality));

    loop.reset();
    outputStage.reset (listeningOf (values));
}

void Pipeline::setQuality (int quality)
{
    activeQuality = quality;
    const double rate = hostRate * Oversampler::factor (quality);
    loop.prepare (rate);
    outputStage.setRate (rate);
    oversampler.reset (quality);
    keyOversampler.reset (quality);
}

//==============================================================================
void Pipeline::process (const HostAudio& audio, const params::Values& values, const Transport& transport)
{
    const int n = audio.samples;
    if (n <= 0 || audio.inputChannels <= 0)
        return;

    feed.hostBpm = (float) transport.bpm;

    // In pieces no longer than the buffers: each sees its own view of the host's channels and the
    // song moved on by the samples before it.
    Peaks peaks;
    for (int start = 0; start < n; start += capacity())
    {
        const float* input[2], *key[2];
        float* output[2];
        for (int side = 0; side < 2; ++side)
        {
            input[side] = audio.input[std::min (side, audio.inputChannels - 1)] + start;
            key[side] = audio.keyChannels > 0 ? audio.key[std::min (side, audio.keyChannels - 1)] + start : nullptr;
            output[side] = audio.outputChannels > 0 ? audio.output[std::min (side, audio.outputChannels - 1)] + start : nullptr;
        }

        HostAudio piece = audio;
        piece.input = input;
        piece.inputChannels = std::min (2, audio.inputChannels);
        piece.key = key;
        piece.keyChannels = std::min (2, audio.keyChannels);
        piece.output = output;
        piece.outputChannels = std::min (2, audio.outputChannels);
        piece.samples = std::min (capacity(), n - start);

        const auto heard = run (piece, values, transport.after (start, hostRate));
        peaks.input = std::max (peaks.input, heard.input);
        peaks.output = std::max (peaks.output, heard.output);
    }

    // Channels the host has beyond the two sides are silent (only once every piece has read the key,
    // which may share them).
    for (int ch = 2; ch < audio.outputChannels; ++ch)
        std::fill (audio.output[ch], audio.output[ch] + n, 0.0f);

    // The panel's meters, and an editor resting on a still display sees the new values.
    const auto& position = loop.motion.position;
    feed.sweepHzA.store ((float) position.hzA, std::memory_order_release);
    feed.sweepHzB.store ((float) position.hzB, std::memory_order_release);
    feed.sweepWeightA.store ((float) position.weightA, std::memory_order_release);
    feed.sweepWeightB.store ((float) position.weightB, std::memory_order_release);
    feed.duckDb = (float) (-20.0 * std::log10 (std::max (loop.duckGain, 0.0001)));
    feed.gainMatchDb = outputStage.matchDb();
    feed.inputDb = decibels::ofGain (peaks.input);
    feed.outputDb = decibels::ofGain (audio.outputChannels > 0 ? peaks.output : 0.0f);
    feed.blocksDone.fetch_add (1, std::memory_order_relaxed);
    feed.wake();
}

// The story of one block.
Pipeline::Peaks Pipeline::run (const HostAudio& audio, const params::Values& values, const Transport& transport)
{
    const int n = audio.samples;
    float* work[2] = { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };

    // The quality the road runs at this block: a change fades out, switches and fades back in.
    if (const int requested = params::choiceIndex (values, params::quality); qualitySwitch.follow (requested, activeQuality))
    {
        setQuality (requested);
        latencyNow.store (oversampler.latency (activeQuality), std::memory_order_relaxed);
        latencyNews.requestUpdate();
        qualitySwitch.switched (oversampler.latency (activeQuality));
    }
    const bool fading = qualitySwitch.fading();

    // The input, cleaned and measured on its way into both buffers; the same pass sums its power for
    // the gain match.
    const auto input = InputStage::take (audio.input, audio.inputChannels, audio.silent, n, dry, work);

    // With the key on, the detectors read the key instead of the input: taken before the output is
    // written. Its filters at 2x and 4x start clean.
    const ph::Params p (values, transport.bpm);
    if (p.key)
    {
        float* key[2] = { keyBuffer.getWritePointer (0), keyBuffer.getWritePointer (1) };
        InputStage::takeKey (audio.key, audio.keyChannels, n, key);
        if (! keyFollowed)
            keyOversampler.reset (activeQuality);
    }
    keyFollowed = p.key;

    // Locked to the song: the sweep's phase follows the host's position.
    if (transport.beats && params::isOn (values, params::sync))
        loop.motion.lockTo (*transport.beats, ph::kSyncBeats[params::choiceIndex (values, params::div)]);

    // The sample loop (envelopes, the control update every 16 host samples, the mode's sections,
    // tone, ducking and the normalised mix) and the output stage, in place on the work buffer.
    const auto constants = ph::LoopConstants::make (p, hostRate, Oversampler::factor (activeQuality));
    const auto listening = listeningOf (values);
    if (loop.mixSmoothed < 0.0)
        loop.mixSmoothed = p.mix;

    float processedPeak = 0.0f;
    if (activeQuality == 0)
    {
        const auto detector = p.key ? ph::Detector { keyBuffer.getReadPointer (0), keyBuffer.getReadPointer (1) }
                                    : ph::Detector { work[0], work[1] };
        processedPeak = runLoop (work[0], work[1], dry[0], dry[1], detector, n, input.squares, input.clipped,
                                 constants, listening);
    }
    else
    {
        runOversampled (n, p.key, input.clipped, constants, listening);
        processedPeak = std::max (magnitude (work[0], n), magnitude (work[1], n));
    }

    if (fading)
    {
        qualitySwitch.apply (work[0], work[1], n);
        processedPeak = std::max (magnitude (work[0], n), magnitude (work[1], n));
    }

    // The host's channels: two sides, or their average for a mono output (measured there).
    float* const* out = audio.output;
    float outputPeak = processedPeak;
    if (audio.outputChannels >= 2)
    {
        std::copy (work[0], work[0] + n, out[0]);
        std::copy (work[1], work[1] + n, out[1]);
    }
    else if (audio.outputChannels == 1)
    {
        juce::FloatVectorOperations::copyWithMultiply (out[0], work[0], 0.5f, n);
        juce::FloatVectorOperations::addWithMultiply (out[0], work[1], 0.5f, n);
        outputPeak = magnitude (out[0], n);
    }

    return { input.peak, outputPeak };
}

//==============================================================================
float Pipeline::runLoop (float* wetL, float* wetR, const float* dryL, const float* dryR, ph::Detector detector,
                         int n, double drySquares, bool clipped, const ph::LoopConstants& constants,
                         const OutputStage::Listening& listening)
{
    double wetSquares = ph::runSampleLoop (loop, constants, wetL, wetR, detector, n);

    // Nothing not finite can come in, but should a state ever go bad it starts again clean, and what
    // it wrote this block is silence rather than poison for the output stage's averages.
    if (! loop.isFinite())
    {
        loop.clear();
        std::fill (wetL, wetL + n, 0.0f);
        std::fill (wetR, wetR + n, 0.0f);
        wetSquares = 0.0;
    }

    return outputStage.process (wetL, wetR, dryL, dryR, n, drySquares, wetSquares, clipped, listening);
}

void Pipeline::runOversampled (int n, bool keyed, bool clipped, const ph::LoopConstants& constants,
                               const OutputStage::Listening& listening)
{
    const int factor = Oversampler::factor (activeQuality);

    // In pieces no longer than the filters were prepared for.
    for (int start = 0; start < n;)
    {
        const int count = std::min (n - start, oversampler.maxBlock());
        const float* in[2] = { workBuffer.getReadPointer (0, start), workBuffer.getReadPointer (1, start) };
        auto block = oversampler.up (activeQuality, in, count);
        const int m = count * factor;

        // The key passes the same filters as the input, so that it reaches the detectors as the
        // input would have.
        ph::Detector detector { block.getChannelPointer (0), block.getChannelPointer (1) };
        if (keyed)
        {
            const float* key[2] = { keyBuffer.getReadPointer (0, start), keyBuffer.getReadPointer (1, start) };
            const auto keyBlock = keyOversampler.up (activeQuality, key, count);
            detector = { keyBlock.getChannelPointer (0), keyBlock.getChannelPointer (1) };
        }

        // The dry side is the up-sampled input itself: compare and gain match see what the wet saw.
        double drySquares = 0.0;
        for (int side = 0; side < 2; ++side)
        {
            const float* from = block.getChannelPointer ((size_t) side);
            float* to = overDry.getWritePointer (side);
            for (int i = 0; i < m; ++i)
            {
                to[i] = from[i];
                drySquares += (double) from[i] * (double) from[i];
            }
        }

        runLoop (block.getChannelPointer (0), block.getChannelPointer (1), overDry.getReadPointer (0),
                 overDry.getReadPointer (1), detector, m, drySquares, clipped, constants, listening);

        float* out[2] = { workBuffer.getWritePointer (0, start), workBuffer.getWritePointer (1, start) };
        oversampler.down (activeQuality, out, count);
        start += count;
    }
}
