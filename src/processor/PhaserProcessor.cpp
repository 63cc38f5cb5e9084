#include "processor/PhaserProcessor.h"

#include "processor/SavedState.h"

namespace
{
// Where the host's song is, from its play head (none: no tempo, not playing).
Transport transportOf (juce::AudioPlayHead* head)
{
    if (head != nullptr)
        if (const auto position = head->getPosition())
        {
            const auto tempo = position->getBpm();
            const auto beats = position->getPpqPosition();
            return Transport::of (tempo ? std::optional (*tempo) : std::nullopt, position->getIsPlaying(),
                                  beats ? std::optional (*beats) : std::nullopt);
        }
    return {};
}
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
    , bank (*this, presets::factoryPresets())
{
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

void PhaserProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    pipeline.prepare (sampleRate, maximumExpectedSamplesPerBlock, parameters.snapshot());
    setLatencySamples (pipeline.latency());
}

void PhaserProcessor::releaseResources() {}

// The host's buffer as the pipeline takes it: the main input's channels, the key's (a key bus that is
// absent, switched off or left without channels, or a buffer flagged as silent, gives none) and the
// output's, all in the one buffer.
void PhaserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const bool silent = buffer.hasBeenCleared();
    const int channels = buffer.getNumChannels();
    int keyFirst = 0, keyChannels = 0;
    if (const auto* bus = getBus (true, 1); bus != nullptr && ! silent)
    {
        keyFirst = bus->getChannelIndexInProcessBlockBuffer (0);
        keyChannels = std::clamp (channels - keyFirst, 0, std::min (bus->getNumberOfChannels(), 2));
    }

    float* const* all = buffer.getArrayOfWritePointers();
    HostAudio audio;
    audio.input = all;
    audio.inputChannels = std::min (getMainBusNumInputChannels(), channels);
    audio.key = all + keyFirst;
    audio.keyChannels = keyChannels;
    audio.output = all;
    audio.outputChannels = std::min (getTotalNumOutputChannels(), channels);
    audio.samples = buffer.getNumSamples();
    audio.silent = silent;

    pipeline.process (audio, parameters.snapshot(), transportOf (getPlayHead()));
}

//==============================================================================
void PhaserProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (bank.lock);

    const auto other = session.otherIsLikeActive() ? std::nullopt : std::optional (session.other());
    const auto state = savedstate::write (savedstate::parametersBetweenLoads (parameters, bank), bank.origin(),
                                          session.active(), other, bank);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PhaserProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = savedstate::read (data, sizeInBytes, parameters, bank);
    if (! restored.has_value())
        return;

    // Gestures in the panel take no snapshot while this holds the bank's lock (see EditSession).
    const EditSession::Restoring restoring (session);
    const juce::ScopedLock sl (bank.lock);
    std::array<float, params::count> before;
    for (int i = 0; i < params::count; ++i)
        before[(size_t) i] = parameters[(params::Index) i].getValue();

    parameters.replaceState (restored->parameters);
    bank.setOrigin (restored->origin);
    reportRestoredValues (before);
    session.restoreSlots (restored->activeSlot, std::move (restored->otherSlot));
    stateRestored = true;
}

// The tree leaves alone a parameter whose value already rounds to the restored one: a toggle a host
// left at 0.47 would go on reporting 0.47 although it plays off, and a host that sent a value between
// a choice's steps would go on showing it. Every parameter reports exactly the value it plays, and
// hosts hear of it. An LV2 host learns values only this way and may hold one the plug-in never played
// (between a choice's steps), so it hears of every parameter. A VST3 host reads every value back from
// the edit controller after a restore, so it hears only of those that moved: Ardour echoes each value
// it is told back through its normalised float, which would nudge an unchanged skewed parameter by a
// rounding step.
void PhaserProcessor::reportRestoredValues (const std::array<float, params::count>& before)
{
    const bool announceAll = wrapperType != wrapperType_VST3;
    for (int i = 0; i < params::count; ++i)
    {
        auto& parameter = parameters[(params::Index) i];
        const auto exact = parameter.convertTo0to1 (parameters.store ((params::Index) i).load());

        if (! juce::exactlyEqual (parameter.getValue(), exact))
            parameter.setValue (exact);

        if (announceAll || ! juce::exactlyEqual (parameter.getValue(), before[(size_t) i]))
            parameter.sendValueChangedMessageToListeners (parameter.getValue());
    }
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
=======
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
