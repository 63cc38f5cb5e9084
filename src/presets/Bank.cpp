/*
 * Puts presets onto the processor's parameters, and can tell later which one it was and whether
 * the settings have moved since. Both loads go through apply, which sets the parameters and copies
 * what they then hold into a row of atomics; setOrigin replaces that row without touching a
 * parameter. origin reads the row without a lock, using snapshotCount to notice a write in
 * progress, and differsFromLoad compares the live parameters with it. The index is stored after
 * the values it stands for.
 */
#include "presets/Bank.h"

namespace presets
{

Bank::Bank (juce::AudioProcessor& p, std::vector<Preset> presets)
    : processor (p)
    , presetList (std::move (presets))
    , numParameters (p.getParameters().size())
    , snapshot (std::make_unique<std::atomic<float>[]> ((size_t) numParameters))
{
}

void Bank::setAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    parameter.endChangeGesture();
}

bool Bank::sets (const juce::AudioProcessorParameter& parameter) const
{
    // The static_casts in apply, parameters and presetValues rest on this test: true is returned
    // only for a RangedAudioParameter.
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    if (ranged == nullptr)
        return false;
    const auto index = params::find (ranged->paramID.toRawUTF8());
    return index && params::isSound (*index);
}

void Bank::load (int index)
{
    // As unsigned, a negative index becomes huge, so one comparison refuses both ends: with 20
    // presets, -1 is ignored just as 20 is.
    if ((unsigned) index >= (unsigned) presetList.size())
        return;

    apply (presetList[(size_t) index]);
    // A user preset's old name stays behind, since clearing it would need the lock; origin reads
    // it only while the index is kUserPreset.
    currentIndex.store (index, std::memory_order_release);
}

void Bank::load (const Preset& preset)
{
    apply (preset);
    const juce::ScopedLock sl (lock);
    userName = preset.name;
    userCategory = preset.category;
    currentIndex.store (kUserPreset, std::memory_order_release);
}

// Each parameter goes straight to its final value: a host records one point per parameter, and
// the audio thread never plays a block of half-default settings. Only comparisons of strings and
// stores into atomics: nothing here locks or allocates.
void Bank::apply (const Preset& preset)
{
    // Two counts for two kinds of reader: loads covers the parameters themselves, snapshotCount
    // the copy. setOrigin moves only the second.
    loads.fetch_add (1, std::memory_order_acq_rel);
    snapshotCount.fetch_add (1, std::memory_order_acq_rel);

    const auto& all = processor.getParameters();
    for (int i = 0; i < numParameters && i < all.size(); ++i)
    {
        if (sets (*all[i]))
        {
            auto& parameter = static_cast<juce::RangedAudioParameter&> (*all[i]);
            float target = parameter.getDefaultValue();
            // Without a break, the last of several settings for one parameter wins; an id that
            // matches no parameter is passed over.
            for (const auto& setting : preset.values)
                if (setting.id == parameter.paramID)
                    target = parameter.convertTo0to1 (setting.value);

            setAsGesture (parameter, target);
        }
        // Read back rather than taken from target, so that a value the parameter adjusted on the
        // way in does not count as an edit.
        snapshot[(size_t) i].store (sets (*all[i]) ? all[i]->getValue() : all[i]->getDefaultValue(),
                                    std::memory_order_relaxed);
    }

    hasSnapshot.store (true, std::memory_order_relaxed);
    snapshotCount.fetch_add (1, std::memory_order_release);
    loads.fetch_add (1, std::memory_order_release);
}

std::vector<juce::RangedAudioParameter*> Bank::parameters() const
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (sets (*p))
            result.push_back (static_cast<juce::RangedAudioParameter*> (p));
    return result;
}

std::vector<float> Bank::values() const
{
    std::vector<float> result;
    for (auto* p : processor.getParameters())
        result.push_back (p->getValue());
    return result;
}

std::vector<float> Bank::presetValues() const
{
    std::vector<float> result;
    for (auto* p : processor.getParameters())
    {
        if (sets (*p))
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
            // The round trip snaps to a legal value: in a choice of three items, 0.4 becomes item
            // 1 and comes back as 0.5.
            result.push_back (ranged->convertTo0to1 (ranged->convertFrom0to1 (ranged->getValue())));
        }
        else
        {
            result.push_back (p->getDefaultValue());
        }
    }
    return result;
}

int Bank::current() const
{
    const int index = currentIndex.load (std::memory_order_acquire);
    return index >= 0 ? index : -1;
}

Origin Bank::origin() const
{
    Origin result;
    {
        const juce::ScopedLock sl (lock);
        result.factory = currentIndex.load (std::memory_order_acquire);
        if (result.factory == kUserPreset)
        {
            result.name = userName;
            result.category = userCategory;
        }
    }
    // Only now does kUserPreset (-2) become -1: the name above was chosen by it.
    result.factory = std::max (-1, result.factory);

    // A load on another thread may be writing the snapshot: read until a read falls between two.
    const auto& all = processor.getParameters();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto before = snapshotCount.load (std::memory_order_acquire);
        result.loaded.clear();
        if (hasSnapshot.load (std::memory_order_relaxed))
            for (int i = 0; i < numParameters && i < all.size(); ++i)
                result.loaded.push_back (snapshot[(size_t) i].load (std::memory_order_relaxed));

        // Keeps the relaxed reads of the row ahead of the second look at the count. A count of 7
        // means a write was under way, and 6 turning into 7 means one began meanwhile; both read
        // again.
        std::atomic_thread_fence (std::memory_order_acquire);
        if ((before & 1u) == 0 && snapshotCount.load (std::memory_order_relaxed) == before)
            break;
        juce::Thread::yield();
    }
    return result;
}

void Bank::setOrigin (const Origin& origin)
{
    snapshotCount.fetch_add (1, std::memory_order_acq_rel);
    // A row of another length cannot be matched to the parameters by position, so it is dropped:
    // origin then gives an empty one and differsFromLoad says false.
    const bool complete = (int) origin.loaded.size() == numParameters;
    for (int i = 0; i < numParameters && complete; ++i)
        snapshot[(size_t) i].store (origin.loaded[(size_t) i], std::memory_order_relaxed);
    hasSnapshot.store (complete, std::memory_order_relaxed);
    snapshotCount.fetch_add (1, std::memory_order_release);

    const juce::ScopedLock sl (lock);
    userName = origin.isUser() ? origin.name : juce::String();
    userCategory = origin.isUser() ? origin.category : juce::String();
    currentIndex.store (origin.factory >= 0 ? origin.factory : (origin.isUser() ? kUserPreset : -1),
                        std::memory_order_release);
}

bool Bank::differsFromLoad (float tolerance) const
{
    const auto o = origin();
    const auto& all = processor.getParameters();

    for (size_t i = 0; i < std::min ((size_t) all.size(), o.loaded.size()); ++i)
        if (sets (*all[(int) i]) && std::abs (all[(int) i]->getValue() - o.loaded[i]) > tolerance)
            return true;
    return false;
}

}  // namespace presets
