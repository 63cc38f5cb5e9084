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
