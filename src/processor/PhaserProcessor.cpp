#include "processor/PhaserProcessor.h"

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
