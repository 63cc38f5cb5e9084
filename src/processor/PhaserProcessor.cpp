#include "processor/PhaserProcessor.h"

#include "engine/Character.h"
#include "engine/Modulation.h"

namespace
{
float toDb (float gain) { return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f; }

float decibelsToGain (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }
} // namespace

PhaserProcessor::PhaserProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "TAVROPhaserState", createLayout())
    , bank (apvts, presets::factoryPresets())
{
    bank.exemptIds.addIfNotAlreadyThere ("compare");
    bank.exemptIds.addIfNotAlreadyThere ("gain_match");

    for (int i = 0; i < params::count; ++i)
        rawValues[i] = apvts.getRawParameterValue (params::kIds[i]);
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

    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

void PhaserProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    displaySampleRate = sampleRate;
    dspSampleRate = sampleRate;

    for (int c = 0; c < 4; ++c)
        cascades[c].prepare (sampleRate, ph::kDetune[c]);

    lfoPhase = 0.0;
    lfoPhase2 = 0.37;
    env = envSmooth = duckEnv = 0.0;
    randPrev[0] = randPrev[1] = 0.5;
    randNext[0] = 0.3;
    randNext[1] = 0.7;
    duckGain = 1.0;
    mixSmoothed = -1.0;
    toneLp[0] = toneLp[1] = toneHp[0] = toneHp[1] = 0.0;
    rngState = 19088743u;
    controlCountdown = 0;
    firstUpdate = true;

    const int samples = std::max (0, maximumExpectedSamplesPerBlock);

    for (auto* b : { &dryBuffer, &workBuffer })
        if (b->getNumChannels() != 2 || b->getNumSamples() != samples)
            b->setSize (2, samples, false, false, true);

    outputGain.reset (sampleRate, 0.03);
    compareMix.reset (sampleRate, 0.02);
    gainMatchGain.reset (sampleRate, 0.3);
    outputGain.setCurrentAndTargetValue (decibelsToGain (raw (params::output)));
    compareMix.setCurrentAndTargetValue (raw (params::compare));
    gainMatchGain.setCurrentAndTargetValue (1.0f);

    powerDry = powerWet = 0.0;
    powerCoef = std::exp (-1.0 / (2.0 * sampleRate));
}

void PhaserProcessor::releaseResources() {}

//==============================================================================
void PhaserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (n == 0 || numInputs == 0)
        return;

    // Our two private stereo buffers only grow, and only for a block larger than announced.
    if (dryBuffer.getNumSamples() < n)
        dryBuffer.setSize (2, n, false, false, true);
    if (workBuffer.getNumChannels() != 2 || workBuffer.getNumSamples() < n)
        workBuffer.setSize (2, n, false, false, true);

    // Copy and meter the input; a mono input feeds both sides.
    const bool inputCleared = buffer.hasBeenCleared();

    for (int side = 0; side < 2; ++side)
    {
        const int source = std::min (side, numInputs - 1);

        for (auto* b : { &dryBuffer, &workBuffer })
        {
            if (inputCleared)
                b->clear (side, 0, n);
            else
                b->copyFrom (side, 0, buffer, source, 0, n);
        }
    }

    float inputPeak = 0.0f;
    if (! inputCleared)
        for (int ch = 0; ch < numInputs; ++ch)
            inputPeak = std::max (inputPeak, buffer.getMagnitude (ch, 0, n));
    inputDb = toDb (inputPeak);

    // Tempo and position from the host.
    double bpm = 120.0;
    juce::Optional<double> ppq;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            bpm = position->getBpm().orFallback (120.0);

            if (position->getIsPlaying())
                ppq = position->getPpqPosition();
        }
    }

    hostBpm = (float) bpm;
    const auto p = currentParams (bpm);

    // Locked to the song: the phase follows the host's position.
    if (ppq.hasValue() && raw (params::sync) > 0.5f)
    {
        const int div = juce::jlimit (0, ph::kNumSyncDivs - 1, (int) raw (params::div));
        lfoPhase = ph::frac (*ppq / ph::kSyncDivs[div].beats);
    }

    const auto k = ph::BlockConstants::make (p, dspSampleRate);
    const auto envelope = ph::EnvelopeCoefficients::forRate (dspSampleRate);
    const double mixTarget = p.mix;
    const double duckAmount = 0.9 * (double) p.duck;

    if (mixSmoothed < 0.0)
        mixSmoothed = mixTarget;

    float* work[2] = { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };

    for (int i = 0; i < n; ++i)
    {
        const double x[2] = { work[0][i], work[1][i] };

        const double peak = std::max (std::fabs (x[0]), std::fabs (x[1]));
        env = envelope.follow (env, peak);
        duckEnv = duckEnv < peak ? peak : peak + (duckEnv - peak) * k.duckRel;

        if (controlCountdown-- <= 0)
        {
            controlCountdown = ph::kControlPeriod - 1;
            controlUpdate (p, k.stages);
        }

        double wet[2];

        for (int side = 0; side < 2; ++side)
        {
            auto& a = cascades[side * 2];
            auto& b = cascades[side * 2 + 1];
            double y;

            if (p.mode == ph::dual)
            {
                y = b.section (a.section (x[side], k.gain, k.drive, k.stages), k.gain, k.drive, k.stages);
            }
            else if (p.mode == ph::barber)
            {
                const double ya = a.section (x[side], k.gain, k.drive, k.stages);
                const double yb = b.section (x[side], k.gain, k.drive, k.stages);
                double* weight = barberWeight + side * 2;
                const double* target = barberTarget + side * 2;
                weight[0] += 0.02 * (target[0] - weight[0]);
                weight[1] += 0.02 * (target[1] - weight[1]);
                y = weight[0] * ya + weight[1] * yb;
            }
            else
            {
                y = a.section (x[side], k.gain, k.drive, k.stages);
            }

            // Tone: a low-pass, and for positive tone a high-pass taken off it.
            toneLp[side] += k.lpCoef * (y - toneLp[side]);
            wet[side] = toneLp[side];

            if (k.hpCoef > 0.0)
            {
                toneHp[side] += k.hpCoef * (toneLp[side] - toneHp[side]);
                wet[side] = toneLp[side] - toneHp[side];
            }
        }

        // Ducking pulls the wet share back while the input is loud; the mix keeps the loudness.
        const double duckTarget = 1.0 - duckAmount * ph::duckDepth (duckEnv);
        duckGain += 0.002 * (duckTarget - duckGain);
        mixSmoothed += 0.002 * (mixTarget - mixSmoothed);

        const double w = mixSmoothed * duckGain;
        const double norm = ph::mixNormalisation (w, k.comp);

        for (int side = 0; side < 2; ++side)
            work[side][i] = (float) ((x[side] * (1.0 - w) + wet[side] * w) * norm);
    }

    duckDb = (float) (-20.0 * std::log10 (std::max (duckGain, 0.0001)));

    applyOutputStage (n);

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

    float outputPeak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < numOutputs; ++ch)
            outputPeak = std::max (outputPeak, buffer.getMagnitude (ch, 0, n));
    outputDb = toDb (outputPeak);
}

//==============================================================================
// Every 16 samples: advance the oscillators and retune the cascades the mode uses.
void PhaserProcessor::controlUpdate (const ph::Params& p, int stages)
{
    const double increment = p.rate * ph::kControlPeriod / dspSampleRate;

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
    envSmooth += 0.35 * (env - envSmooth);

    const int ramp = firstUpdate ? 1 : ph::kControlPeriod;
    const double spread = p.spread;
    const double centre = ph::centreHz (p.center);
    const double octaves = ph::depthOctaves (p.depth);

    for (int side = 0; side < 2; ++side)
    {
        auto& a = cascades[side * 2];
        auto& b = cascades[side * 2 + 1];
        const double offset = side == 0 ? 0.0 : (double) p.stereo / 360.0;
        const double phi = ph::frac (lfoPhase + offset);

        if (p.mode == ph::barber)
        {
            const auto pole = ph::BarberPole::forSweep (centre, octaves);
            const double phi2 = ph::frac (phi + 0.5);
            const double fA = pole.hz (phi, p.direction);
            const double fB = pole.hz (phi2, p.direction);
            a.target (fA, stages, spread, ramp);
            b.target (fB, stages, spread, ramp);

            double* target = barberTarget + side * 2;
            target[0] = ph::BarberPole::weight (phi);
            target[1] = ph::BarberPole::weight (phi2);

            if (firstUpdate)
            {
                barberWeight[side * 2] = target[0];
                barberWeight[side * 2 + 1] = target[1];
            }

            if (side == 0)
            {
                sweepHzA = (float) fA;
                sweepHzB = (float) fB;
                sweepWeightA = (float) target[0];
                sweepWeightB = (float) target[1];
            }
        }
        else
        {
            const double lfo = ph::lfoShape (p.shape, phi, randPrev[side], randNext[side], envSmooth);
            const double fA = ph::sweepHz (centre, octaves, lfo);
            a.target (fA, stages, spread, ramp);
            double fB = fA;

            if (p.mode == ph::dual)
            {
                const double phi2 = ph::frac (lfoPhase2 + 0.5 * offset + 0.25);
                const double lfo2 = ph::secondShape (p.shape, phi2, lfo);
                fB = ph::sweepHz (1.6 * centre, octaves * 0.8, lfo2);
                b.target (fB, stages, spread, ramp);
            }

            if (side == 0)
            {
                sweepHzA = (float) fA;
                sweepHzB = (float) fB;
                sweepWeightA = 1.0f;
                sweepWeightB = p.mode == ph::dual ? 1.0f : 0.0f;
            }
        }
    }

    firstUpdate = false;
}

//==============================================================================
// Gain matching, the compare crossfade to the dry input and the output gain.
void PhaserProcessor::applyOutputStage (int n)
{
    double sumDry = 0.0, sumWet = 0.0;

    for (int side = 0; side < 2; ++side)
    {
        const float* dry = dryBuffer.getReadPointer (side);
        const float* wet = workBuffer.getReadPointer (side);

        for (int i = 0; i < n; ++i)
        {
            sumDry += (double) dry[i] * (double) dry[i];
            sumWet += (double) wet[i] * (double) wet[i];
        }
    }

    const double meanDry = sumDry / (2.0 * n);
    const double meanWet = sumWet / (2.0 * n);

    // Two-second averages, frozen while the input is silent.
    if (meanDry > 1e-7)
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

    float* wetL = workBuffer.getWritePointer (0);
    float* wetR = workBuffer.getWritePointer (1);
    const float* dryL = dryBuffer.getReadPointer (0);
    const float* dryR = dryBuffer.getReadPointer (1);

    for (int i = 0; i < n; ++i)
    {
        const float m = gainMatchGain.getNextValue();
        const float c = compareMix.getNextValue();
        const float o = outputGain.getNextValue();
        wetL[i] = (wetL[i] * (1.0f - c) * m + dryL[i] * c) * o;
        wetR[i] = (wetR[i] * (1.0f - c) * m + dryR[i] * c) * o;
    }

    gainMatchDb = matching ? toDb (gainMatchGain.getCurrentValue()) : 0.0f;
}

//==============================================================================
int PhaserProcessor::getNumPrograms() { return std::max (1, bank.size()); }

// A restored state may name a preset this build does not have; hosts then see program 0.
int PhaserProcessor::getCurrentProgram()
{
    const int index = bank.current();
    return index >= 0 && index < bank.size() ? index : 0;
}

void PhaserProcessor::setCurrentProgram (int index) { bank.load (index); }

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
