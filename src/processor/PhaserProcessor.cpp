#include "processor/PhaserProcessor.h"

#include "engine/Character.h"
#include "engine/Modulation.h"

#include <cstring>

namespace
{
float toDb (float gain) { return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f; }

float decibelsToGain (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

// A change of quality: a 5 ms fade out, then silence for the new latency and 2 ms more, and a 5 ms
// fade in. Lengths in host samples.
int switchFade (double rate) { return (int) (0.005 * rate); }
int switchHold (int latency, double rate) { return latency + (int) (0.002 * rate); }
} // namespace

// Stereo in and out, and the key: an auxiliary input after the main one, off until a host routes
// something to it (mono or stereo). The Standalone has no second signal to offer.
juce::AudioProcessor::BusesProperties PhaserProcessor::busesFor (WrapperType wrapper)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    if (wrapper != wrapperType_Standalone)
        buses = buses.withInput ("Key", juce::AudioChannelSet::stereo(), false);

    return buses;
}

PhaserProcessor::PhaserProcessor()
    : juce::AudioProcessor (busesFor (juce::PluginHostType::getPluginLoadedAs()))
    , apvts (*this, nullptr, "TAVROPhaserState", createLayout())
    , bank (apvts, presets::factoryPresets())
    , oversampler (Oversampler::Filter::polyphaseIir)  // as clean as the FIR here, a tenth of its latency and cost
    , keyOversampler (oversampler.filter())
{
    // Listening aids and routing, not sound: presets leave them as they are.
    bank.exemptIds.addIfNotAlreadyThere ("compare");
    bank.exemptIds.addIfNotAlreadyThere ("gain_match");
    bank.exemptIds.addIfNotAlreadyThere ("quality");
    bank.exemptIds.addIfNotAlreadyThere ("key");

    for (int i = 0; i < params::count; ++i)
    {
        rawValues[i] = apvts.getRawParameterValue (params::kIds[i]);
        rawDefaults[i] = rawValues[i]->load();  // a new tree holds the defaults
    }
}

PhaserProcessor::~PhaserProcessor() = default;

const juce::String PhaserProcessor::getName() const { return "TAVRO Phaser"; }

double PhaserProcessor::getTailLengthSeconds() const { return 0.1; }

bool PhaserProcessor::acceptsMidi() const { return false; }
bool PhaserProcessor::producesMidi() const { return false; }
bool PhaserProcessor::isMidiEffect() const { return false; }

bool PhaserProcessor::hasEditor() const { return true; }

bool PhaserProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    const auto in = layouts.getMainInputChannelSet();

    if (in != out && ! (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo()))
        return false;

    // The key, where there is one: off, mono or stereo.
    if (layouts.inputBuses.size() > 2)
        return false;

    const auto key = layouts.getChannelSet (true, 1);
    return key.isDisabled() || key == juce::AudioChannelSet::mono() || key == juce::AudioChannelSet::stereo();
}

void PhaserProcessor::prepareToPlay (double requestedRate, int maximumExpectedSamplesPerBlock)
{
    // A host that announces no usable rate gets the default one rather than divisions by zero.
    const double sampleRate = requestedRate > 0.0 && requestedRate < 1.0e7 ? requestedRate : 48000.0;
    displaySampleRate = sampleRate;
    hostSampleRate = sampleRate;

    const int samples = std::max (0, maximumExpectedSamplesPerBlock);
    // The filters' memories too small to hear go to zero every 512 samples from the start: where
    // JUCE's filters do it with blocks of 512, and in the same places whatever the blocks.
    oversampler.snapEvery (512);
    oversampler.prepare (samples);
    keyOversampler.prepare (samples);
    overDry.setSize (2, Oversampler::factor (Oversampler::kQualities - 1) * oversampler.maxBlock(), false,
                     false, true);
    switchGain.reset (switchFade (sampleRate));
    switchGain.setCurrentAndTargetValue (1.0f);

    setQuality (params::choiceIndex (raw (params::quality), Oversampler::kQualities - 1));
    latencyForHost.store (oversampler.latency (activeQuality));
    setLatencySamples (oversampler.latency (activeQuality));

    lfoPhase = 0.0;
    lfoPhase2 = 0.37;
    engine.env = envSmooth = engine.duckEnv = 0.0;
    randPrev[0] = randPrev[1] = 0.5;
    randNext[0] = 0.3;
    randNext[1] = 0.7;
    engine.duckGain = 1.0;
    engine.mixSmoothed = -1.0;
    engine.toneLp = engine.toneHp = ph::Vec2 {};
    rngState = 19088743u;
    engine.controlCountdown = 0;
    firstUpdate = true;

    for (auto* b : { &dryBuffer, &workBuffer, &keyBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != samples)
            b->setSize (2, samples, false, false, true);

    outputGain.setCurrentAndTargetValue (decibelsToGain (raw (params::output)));
    compareMix.setCurrentAndTargetValue (raw (params::compare));
    gainMatchGain.setCurrentAndTargetValue (1.0f);

    powerDry = powerWet = 0.0;
}

void PhaserProcessor::setQuality (int quality)
{
    activeQuality = quality;
    const int factor = Oversampler::factor (quality);
    dspSampleRate = hostSampleRate * factor;

    // Detune rows: left A, left B, right A, right B.
    engine.a.prepare (dspSampleRate, ph::kDetune[0], ph::kDetune[2]);
    engine.b.prepare (dspSampleRate, ph::kDetune[1], ph::kDetune[3]);
    engine.toneLp = engine.toneHp = ph::Vec2 {};
    engine.controlCountdown = 0;
    firstUpdate = true;

    // The same glide times at k x the rate: a step of 1 - (1 - c)^(1/k) per sample. Standard keeps
    // its constants exactly.
    auto perSample = [factor] (double standard)
    { return factor == 1 ? standard : 1.0 - std::pow (1.0 - standard, 1.0 / factor); };
    glide = perSample (0.002);
    barberGlide = perSample (0.02);

    // The control clock keeps its time too (16 host samples): the oscillators and the retuning
    // cost no more at 2x and 4x, and the per-sample ramps between updates grow to match.
    controlPeriod = ph::kControlPeriod * factor;

    outputGain.reset (dspSampleRate, 0.03);
    compareMix.reset (dspSampleRate, 0.02);
    gainMatchGain.reset (dspSampleRate, 0.3);
    powerCoef = std::exp (-1.0 / (2.0 * dspSampleRate));

    oversampler.reset (quality);
    keyOversampler.reset (quality);
}

void PhaserProcessor::useOversamplingFilter (Oversampler::Filter filter)
{
    if (filter != oversampler.filter())
    {
        oversampler = Oversampler (filter);
        keyOversampler = Oversampler (filter);
    }
}

bool PhaserProcessor::followQuality()
{
    const int requested = params::choiceIndex (raw (params::quality), Oversampler::kQualities - 1);

    if (switchGain.getTargetValue() < 0.5f)
    {
        // Faded out: switch, and come back once the new filters' latency and the sections' first
        // moments have passed (the road starts from empty memories, its first output is abrupt).
        if (! switchGain.isSmoothing())
        {
            setQuality (requested);
            latencyForHost.store (oversampler.latency (activeQuality), std::memory_order_relaxed);
            latencyNews.requestUpdate();
            switchGain.reset (switchHold (oversampler.latency (activeQuality), hostSampleRate) + switchFade (hostSampleRate));
            switchGain.setTargetValue (1.0f);
        }
    }
    else if (requested != activeQuality)
    {
        // Out from the level heard now: a change during the fade in (or its silent start) goes
        // down from there, never up to full level first.
        const float held = switchHeld();
        const float heard = std::max (0.0f, (switchGain.getCurrentValue() - held) / (1.0f - held));
        switchGain.reset (switchFade (hostSampleRate));
        switchGain.setCurrentAndTargetValue (heard);
        switchGain.setTargetValue (0.0f);
    }

    return switchGain.isSmoothing() || switchGain.getTargetValue() < 0.5f;
}

float PhaserProcessor::switchHeld() const
{
    // Coming back in, the ramp's first part is the silent hold.
    const bool in = switchGain.getTargetValue() > 0.5f;
    const float hold = in ? (float) switchHold (oversampler.latency (activeQuality), hostSampleRate) : 0.0f;
    return hold / (hold + (float) switchFade (hostSampleRate));
}

void PhaserProcessor::releaseResources() {}

//==============================================================================
void PhaserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numInputs = std::min (getMainBusNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (n == 0 || numInputs == 0)
        return;

    // Our private stereo buffers only grow, and only for a block larger than announced.
    for (auto* b : { &dryBuffer, &workBuffer, &keyBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() < n)
            b->setSize (2, n, false, false, true);

    // The quality the road runs at this block (a change fades through silence).
    const bool fading = followQuality();

    // Copy and meter the input; a mono input feeds both sides. The same pass sums the input's
    // power for the gain match.
    const auto input = copyInput (buffer, numInputs, n);
    inputDb = toDb (input.peak);
    inputClipped = input.clipped;

    // Tempo and position from the host.
    double bpm = 120.0;
    juce::Optional<double> ppq;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A tempo that is not a tempo (zero, negative, not finite) counts as none.
            const double hostTempo = position->getBpm().orFallback (120.0);
            bpm = hostTempo > 0.0 && hostTempo < 1.0e4 ? hostTempo : 120.0;

            if (position->getIsPlaying())
                if (const auto where = position->getPpqPosition(); where.hasValue() && std::isfinite (*where))
                    ppq = where;
        }
    }

    hostBpm = (float) bpm;
    const auto p = currentParams (bpm);

    // With the key on, the detectors read the key bus instead of the input: copied before the
    // output is written (the host may share channels between buses). Its filters at 2x and 4x
    // start clean.
    const bool keyed = p.key;
    if (keyed)
    {
        copyKey (buffer, n);
        if (! keyFollowed)
            keyOversampler.reset (activeQuality);
    }
    keyFollowed = keyed;

    // Locked to the song: the phase follows the host's position.
    if (ppq.hasValue() && raw (params::sync) > 0.5f)
    {
        const int div = params::choiceIndex (raw (params::div), ph::kNumSyncDivs - 1);
        lfoPhase = ph::frac (*ppq / ph::kSyncDivs[div].beats);
    }

    // The sample loop: envelopes, the control update every 16 host samples, the mode's sections, tone,
    // ducking and the normalised mix, in place on the work buffer.
    const auto k = ph::BlockConstants::make (p, dspSampleRate);
    const auto envelope = ph::EnvelopeCoefficients::forRate (dspSampleRate);
    ph::LoopConstants constants { k, p.mode, (double) p.mix, 0.9 * (double) p.duck, envelope.attack, envelope.release };
    constants.glide = glide;
    constants.barberGlide = barberGlide;
    constants.controlPeriod = controlPeriod;

    if (engine.mixSmoothed < 0.0)
        engine.mixSmoothed = p.mix;

    const double centre = ph::centreHz (p.center), octaves = ph::depthOctaves (p.depth);
    Sweep sweep { p, k.stages, centre, octaves, ph::BarberPole::forSweep (centre, octaves) };
    float processedPeak = 0.0f;
    if (activeQuality == 0)
    {
        float* wetL = workBuffer.getWritePointer (0);
        float* wetR = workBuffer.getWritePointer (1);
        const auto detector =
            keyed ? ph::Detector { keyBuffer.getReadPointer (0), keyBuffer.getReadPointer (1) }
                  : ph::Detector { wetL, wetR };
        processedPeak = runRoad (wetL, wetR, dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1),
                                 detector, n, input.squares, constants, sweep);
    }
    else
    {
        runOversampled (n, keyed, constants, sweep);
        processedPeak = std::max (workBuffer.getMagnitude (0, 0, n), workBuffer.getMagnitude (1, 0, n));
    }

    duckDb = (float) (-20.0 * std::log10 (std::max (engine.duckGain, 0.0001)));

    if (fading)
    {
        const float held = switchHeld();
        for (int i = 0; i < n; ++i)
        {
            const float g = std::max (0.0f, (switchGain.getNextValue() - held) / (1.0f - held));
            workBuffer.getWritePointer (0)[i] *= g;
            workBuffer.getWritePointer (1)[i] *= g;
        }
        processedPeak = std::max (workBuffer.getMagnitude (0, 0, n), workBuffer.getMagnitude (1, 0, n));
    }

    // The host's channels: two sides, or their average for a mono output.
    if (numOutputs >= 2)
    {
        buffer.copyFrom (0, 0, workBuffer, 0, 0, n);
        buffer.copyFrom (1, 0, workBuffer, 1, 0, n);

        for (int ch = 2; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, n);
    }
    else if (numOutputs == 1)
    {
        buffer.copyFrom (0, 0, workBuffer.getReadPointer (0), n, 0.5f);
        buffer.addFrom (0, 0, workBuffer.getReadPointer (1), n, 0.5f);
    }

    // The output peak: the output stage measured the two sides; a mono output is measured here.
    float outputPeak = processedPeak;
    if (numOutputs == 1)
        outputPeak = buffer.getMagnitude (0, 0, n);
    else if (numOutputs == 0 || buffer.hasBeenCleared())
        outputPeak = 0.0f;
    outputDb = toDb (outputPeak);

    // An editor resting on a still display sees the new values.
    blocksDone.fetch_add (1, std::memory_order_relaxed);
    wakeEditor();
}

//==============================================================================
float PhaserProcessor::runRoad (float* wetL, float* wetR, const float* dryL, const float* dryR,
                                ph::Detector detector, int n, double drySquares,
                                const ph::LoopConstants& constants, Sweep& sweep)
{
    auto update = [] (void* context)
    {
        auto* self = static_cast<std::pair<PhaserProcessor*, Sweep*>*> (context);
        self->first->controlUpdate (*self->second);
    };
    std::pair<PhaserProcessor*, Sweep*> context { this, &sweep };
    double wetSquares = ph::runSampleLoop (engine, constants, wetL, wetR, detector, n, update, &context);

    // Nothing not finite can come in, but should a state ever go bad it starts again clean, and
    // what it wrote this block is silence rather than poison for the output stage's averages.
    if (! engine.isFinite())
    {
        engine.clear();
        firstUpdate = true;
        std::fill (wetL, wetL + n, 0.0f);
        std::fill (wetR, wetR + n, 0.0f);
        wetSquares = 0.0;
    }

    return applyOutputStage (wetL, wetR, dryL, dryR, n, drySquares, wetSquares);
}

void PhaserProcessor::runOversampled (int n, bool keyed, const ph::LoopConstants& constants, Sweep& sweep)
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
            const float* key[2] = { keyBuffer.getReadPointer (0, start),
                                    keyBuffer.getReadPointer (1, start) };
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

        runRoad (block.getChannelPointer (0), block.getChannelPointer (1), overDry.getReadPointer (0),
                 overDry.getReadPointer (1), detector, m, drySquares, constants, sweep);

        float* out[2] = { workBuffer.getWritePointer (0, start), workBuffer.getWritePointer (1, start) };
        oversampler.down (activeQuality, out, count);
        start += count;
    }
}

//==============================================================================
// The input into both private buffers (a mono input on both sides), with its peak and the sum of
// the squares of both sides, in double.
PhaserProcessor::InputCopy PhaserProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int numInputs, int n)
{
    InputCopy result;

    for (int side = 0; side < 2; ++side)
    {
        float* dry = dryBuffer.getWritePointer (side);
        float* work = workBuffer.getWritePointer (side);

        // A buffer the host flagged as cleared is silence, whatever its memory holds.
        if (buffer.hasBeenCleared())
        {
            std::fill (dry, dry + n, 0.0f);
            std::fill (work, work + n, 0.0f);
            continue;
        }

        const float* in = buffer.getReadPointer (std::min (side, numInputs - 1));
        float peaks[4] = {};
        double squares[4] = {};
        bool beyond[4] = {};

        // A sample that is not finite (a misbehaving plug-in upstream) is silence here, and one
        // beyond the ceiling is clipped to it: no music is louder, and no filter, envelope or
        // average then holds more than music can put there, so each forgets it as it forgets music.
        auto take = [&] (int i, int lane) {
            const float v = in[i];
            const float magnitude = std::abs (v);
            const bool clip = magnitude > kInputCeiling && magnitude <= std::numeric_limits<float>::max();
            const float x = magnitude <= kInputCeiling ? v : clip ? std::copysign (kInputCeiling, v) : 0.0f;
            dry[i] = work[i] = x;
            peaks[lane] = std::max (peaks[lane], std::abs (x));
            squares[lane] += (double) x * (double) x;
            beyond[lane] = beyond[lane] || clip;
        };

        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int lane = 0; lane < 4; ++lane)
                take (i + lane, lane);
        for (; i < n; ++i)
            take (i, 0);

        result.peak = std::max ({ result.peak, peaks[0], peaks[1], peaks[2], peaks[3] });
        result.squares += (squares[0] + squares[1]) + (squares[2] + squares[3]);
        result.clipped = result.clipped || beyond[0] || beyond[1] || beyond[2] || beyond[3];
    }

    return result;
}

// The key bus into the key buffer (a mono key on both sides). A key bus that is absent, switched off
// or left without channels is silence, and so is a sample that is not finite.
void PhaserProcessor::copyKey (const juce::AudioBuffer<float>& buffer, int n)
{
    int first = 0, count = 0;
    if (const auto* bus = getBus (true, 1); bus != nullptr && ! buffer.hasBeenCleared())
    {
        first = bus->getChannelIndexInProcessBlockBuffer (0);
        count = std::clamp (buffer.getNumChannels() - first, 0, std::min (bus->getNumberOfChannels(), 2));
    }

    for (int side = 0; side < 2; ++side)
    {
        float* to = keyBuffer.getWritePointer (side);

        if (count == 0)
        {
            std::fill (to, to + n, 0.0f);
            continue;
        }

        const float* from = buffer.getReadPointer (first + std::min (side, count - 1));
        for (int i = 0; i < n; ++i)
            to[i] = std::abs (from[i]) <= std::numeric_limits<float>::max() ? from[i] : 0.0f;
    }
}

//==============================================================================
// Every 16 host samples: advance the oscillators and retune the cascades the mode uses.
void PhaserProcessor::controlUpdate (const Sweep& sweep)
{
    const auto& p = sweep.params;
    const double increment = p.rate * controlPeriod / dspSampleRate;

    const double previous = lfoPhase;
    ph::advancePhase (lfoPhase, increment);

    if (lfoPhase < previous)
    {
        // A new random target per side at every wrap of the main phase.
        randPrev[0] = randNext[0];
        randPrev[1] = randNext[1];
        const auto a = ph::nextRandom (rngState);
        const auto b = ph::nextRandom (a);
        randNext[0] = ph::randomLevel (a);
        randNext[1] = ph::randomLevel (b);
        rngState = b;
    }

    ph::advancePhase (lfoPhase2, 0.618 * increment);
    envSmooth += 0.35 * (engine.env - envSmooth);

    const int ramp = firstUpdate ? 1 : controlPeriod;
    double fA[2], fB[2], weightA[2] = { 1.0, 1.0 }, weightB[2] = { 0.0, 0.0 };

    for (int side = 0; side < 2; ++side)
    {
        const double offset = side == 0 ? 0.0 : (double) p.stereo / 360.0;
        const double phi = ph::frac (lfoPhase + offset);

        if (p.mode == ph::barber)
        {
            // Two cascades half a cycle apart, each silent at the moment it jumps back.
            const double phi2 = ph::frac (phi + 0.5);
            fA[side] = sweep.pole.hz (phi, p.direction);
            fB[side] = sweep.pole.hz (phi2, p.direction);
            weightA[side] = ph::BarberPole::weight (phi);
            weightB[side] = ph::BarberPole::weight (phi2);
        }
        else
        {
            const double lfo = ph::lfoShape (p.shape, phi, randPrev[side], randNext[side], envSmooth);
            fA[side] = ph::sweepHz (sweep.centre, sweep.octaves, lfo);
            fB[side] = fA[side];

            if (p.mode == ph::dual)
            {
                const double phi2 = ph::frac (lfoPhase2 + 0.5 * offset + 0.25);
                fB[side] = ph::sweepHz (1.6 * sweep.centre, sweep.octaves * 0.8, ph::secondShape (p.shape, phi2, lfo));
                weightB[side] = 1.0;
            }
        }
    }

    engine.a.target (fA[0], fA[1], sweep.stages, p.spread, ramp);
    if (p.mode != ph::classic)
        engine.b.target (fB[0], fB[1], sweep.stages, p.spread, ramp);
    else
        engine.b.hold();

    if (p.mode == ph::barber)
    {
        engine.barberTarget[0] = ph::Vec2 { weightA[0], weightA[1] };
        engine.barberTarget[1] = ph::Vec2 { weightB[0], weightB[1] };
        if (firstUpdate)
        {
            engine.barberWeight[0] = engine.barberTarget[0];
            engine.barberWeight[1] = engine.barberTarget[1];
        }
    }

    // The left side stands for the sweep in the editor. These run every 16 host samples: release stores
    // (plain moves on x86) are all the editor's reads need.
    sweepHzA.store ((float) fA[0], std::memory_order_release);
    sweepHzB.store ((float) fB[0], std::memory_order_release);
    sweepWeightA.store ((float) weightA[0], std::memory_order_release);
    sweepWeightB.store ((float) weightB[0], std::memory_order_release);

    firstUpdate = false;
}

//==============================================================================
// Gain matching, the compare crossfade to the dry input and the output gain.
float PhaserProcessor::applyOutputStage (float* wetL, float* wetR, const float* dryL, const float* dryR,
                                         int n, double drySquares, double wetSquares)
{
    const double meanDry = drySquares / (2.0 * n);
    const double meanWet = wetSquares / (2.0 * n);

    // Two-second averages, frozen while the input is silent, and through a block that had to be
    // clipped: a burst beyond any music would otherwise hold the match at its limit for as long as
    // a two-second average takes to forget a level thousands of times the music's.
    if (meanDry > 1e-7 && ! inputClipped)
    {
        const double decay = std::pow (powerCoef, (double) n);
        powerDry = meanDry + (powerDry - meanDry) * decay;
        powerWet = meanWet + (powerWet - meanWet) * decay;
    }

    const bool matching = raw (params::gainMatch) > 0.5f;
    float matchTarget = 1.0f;

    if (matching && powerDry > 1e-7 && powerWet > 1e-9)
        matchTarget = (float) juce::jlimit (0.0630957261, 15.848933, std::sqrt (powerDry / powerWet));

    gainMatchGain.setTargetValue (matchTarget);
    compareMix.setTargetValue (raw (params::compare) > 0.5f ? 1.0f : 0.0f);
    outputGain.setTargetValue (decibelsToGain (raw (params::output)));

    float peak = 0.0f;
    auto apply = [&] (int i, float m, float c, float o) {
        wetL[i] = (wetL[i] * (1.0f - c) * m + dryL[i] * c) * o;
        wetR[i] = (wetR[i] * (1.0f - c) * m + dryR[i] * c) * o;
        peak = std::max ({ peak, std::abs (wetL[i]), std::abs (wetR[i]) });
    };

    int i = 0;
    if (gainMatchGain.isSmoothing() || compareMix.isSmoothing() || outputGain.isSmoothing())
    {
        for (; i < n; ++i)
            apply (i, gainMatchGain.getNextValue(), compareMix.getNextValue(), outputGain.getNextValue());
    }
    else
    {
        // Nothing gliding: the same three gains for the whole block, four samples at a time.
        const float m = gainMatchGain.getTargetValue(), c = compareMix.getTargetValue(), o = outputGain.getTargetValue();
        using Vec4f = float __attribute__ ((vector_size (16)));
        const Vec4f vm { m, m, m, m }, vc { c, c, c, c }, vo { o, o, o, o }, vk { 1.0f - c, 1.0f - c, 1.0f - c, 1.0f - c };
        Vec4f peaks {};

        for (; i + 4 <= n; i += 4)
        {
            for (auto [wet, dry] : { std::pair (wetL, dryL), std::pair (wetR, dryR) })
            {
                Vec4f w, d;
                std::memcpy (&w, wet + i, sizeof w);
                std::memcpy (&d, dry + i, sizeof d);
                const Vec4f out = (w * vk * vm + d * vc) * vo;
                std::memcpy (wet + i, &out, sizeof out);
                const Vec4f magnitude = out < 0.0f ? -out : out;
                peaks = peaks < magnitude ? magnitude : peaks;
            }
        }

        peak = std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] });
        for (; i < n; ++i)
            apply (i, m, c, o);
    }

    gainMatchDb = matching ? toDb (gainMatchGain.getCurrentValue()) : 0.0f;
    return peak;
}

//==============================================================================
int PhaserProcessor::getNumPrograms() { return std::max (1, bank.size()); }

// A restored state may name a preset this build does not have; hosts then see program 0.
int PhaserProcessor::getCurrentProgram()
{
    const int index = bank.current();
    return index >= 0 && index < bank.size() ? index : 0;
}

// A host's program change belongs to the host's undo, not the panel's.
void PhaserProcessor::setCurrentProgram (int index)
{
    const EditSession::Unrecorded hostChange (session);
    bank.load (index);
}

const juce::String PhaserProcessor::getProgramName (int index)
{
    if (index < 0 || index >= bank.size())
        return {};

    const auto& preset = bank.presetList[(size_t) index];
    return preset.category + ": " + preset.name;
}

void PhaserProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PhaserProcessor(); }
