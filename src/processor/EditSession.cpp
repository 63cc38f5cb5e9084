#include "processor/EditSession.h"

#include <thread>

EditSession::EditSession (juce::AudioProcessor& p, presets::Bank& b)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
    , processor (p)
    , bank (b)
{
    otherSlot = live();  // B starts as A
    processor.addListener (this);
}

EditSession::~EditSession()
{
    processor.removeListener (this);
}

EditSession::Unrecorded::Unrecorded (EditSession& s)
    : session (s)
    , counted (juce::MessageManager::existsAndIsCurrentThread())
{
    if (counted)
        ++session.quiet;
}

EditSession::Unrecorded::~Unrecorded()
{
    if (counted)
        --session.quiet;
}

//==============================================================================
EditSession::Sound EditSession::live() const
{
    return { bank.presetValues(), bank.origin() };
}

EditSession::Snapshot EditSession::capture() const
{
    Snapshot s;
    s.values = bank.values();
    s.origin = bank.origin();

    const juce::ScopedLock sl (bank.lock);
    s.other = otherSlot;
    s.slot = slot;
    return s;
}

// The gesture callbacks run inside the parameter's listener lock. A restore on another thread holds
// the bank's lock while it tells the parameters' listeners of the restored values, so waiting here
// for the bank's lock could deadlock: while a restore is under way there is no snapshot (the
// restore replaces what a step would remember anyway), and a save's hold on the lock is waited out.
std::optional<EditSession::Snapshot> EditSession::captureInGesture() const
{
    for (;;)
    {
        if (restores.load() > 0)
            return std::nullopt;
        const juce::ScopedTryLock held (bank.lock);
        if (held.isLocked())
            return capture();
        std::this_thread::yield();
    }
}

// A restore on another thread has replaced everything the steps remember: they go.
void EditSession::settle() const
{
    if (historyStale.exchange (false))
    {
        steps.clear();
        cursor = 0;
    }
}

// The thread first: `quiet` belongs to the message thread, and a host's program change calls the
// gesture callbacks on its own.
bool EditSession::recording() const
{
    return juce::MessageManager::existsAndIsCurrentThread() && quiet == 0;
}

void EditSession::push (Step step)
{
    settle();
    steps.erase (steps.begin() + (std::ptrdiff_t) cursor, steps.end());
    steps.push_back (std::move (step));
    if (steps.size() > (size_t) kMaxSteps)
        steps.erase (steps.begin());
    cursor = steps.size();
}

void EditSession::record (const std::function<void()>& change)
{
    Step step;
    step.before = capture();
    {
        const Unrecorded unrecorded (*this);
        change();
    }
    step.after = capture();
    step.time = clock();
    if (step.after != step.before)
        push (std::move (step));
}

//==============================================================================
void EditSession::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! recording())
        return;

    // The first of what may be several gestures at once (a knob and its double-click reset): the
    // value has not moved yet.
    if (openGestures++ == 0)
    {
        settle();
        pending = {};
        const auto before = captureInGesture();
        pendingVoid = ! before.has_value();
        if (before)
            pending.before = *before;
        pending.parameter = index;
        pending.nudge = nudgeNext;
    }
}

void EditSession::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    if (! recording() || openGestures == 0 || --openGestures > 0)
        return;

    if (historyStale)
        return settle();  // a restore came during the gesture: what it started from is gone
    const auto after = captureInGesture();
    if (pendingVoid || ! after)
        return;
    pending.after = *after;
    pending.time = clock();
    if (pending.after == pending.before)
        return;

    // A nudge right after a nudge of the same knob, with nothing undone in between, extends its step.
    if (pending.nudge && cursor == steps.size() && ! steps.empty())
    {
        auto& last = steps.back();
        if (last.nudge && last.parameter == pending.parameter && pending.time - last.time <= kNudgeSeconds)
        {
            last.after = pending.after;
            last.time = pending.time;
            return;
        }
    }
    push (std::move (pending));
}

//==============================================================================
bool EditSession::canUndo() const
{
    settle();
    return cursor > 0;
}

bool EditSession::canRedo() const
{
    settle();
    return cursor < steps.size();
}

void EditSession::undo()
{
    if (! canUndo())
        return;
    --cursor;
    moveTo (steps[cursor].before, steps[cursor].after);
}

void EditSession::redo()
{
    if (! canRedo())
        return;
    moveTo (steps[cursor].after, steps[cursor].before);
    ++cursor;
}

// Only what the step changed moves back (or forward): a parameter automation moved since keeps
// its value unless the step itself moved it.
void EditSession::moveTo (const Snapshot& target, const Snapshot& from)
{
    const Unrecorded unrecorded (*this);
    const auto& parameters = processor.getParameters();

    for (size_t i = 0;
         i < std::min ({ target.values.size(), from.values.size(), (size_t) parameters.size() }); ++i)
    {
        auto* parameter = parameters[(int) i];
        if (juce::exactlyEqual (target.values[i], from.values[i]) ||
            juce::exactlyEqual (parameter->getValue(), target.values[i]))
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target.values[i]);
        parameter->endChangeGesture();
    }

    if (target.origin != from.origin)
        bank.setOrigin (target.origin);

    const juce::ScopedLock sl (bank.lock);
    if (target.slot != from.slot || target.other != from.other)
    {
        slot = target.slot;
        otherSlot = target.other;
    }
}

//==============================================================================
void EditSession::load (int factoryIndex)
{
    if (factoryIndex >= 0 && factoryIndex < bank.size())
        record ([&] { bank.load (factoryIndex); });
}

void EditSession::load (const presets::Preset& userPreset)
{
    record ([&] { bank.load (userPreset); });
}

int EditSession::active() const
{
    const juce::ScopedLock sl (bank.lock);
    return slot;
}

EditSession::Sound EditSession::other() const
{
    const juce::ScopedLock sl (bank.lock);
    return otherSlot;
}

bool EditSession::otherIsLikeActive() const
{
    const auto active = live();
    const auto other = this->other();
    if (other.origin.factory != active.origin.factory || other.origin.name != active.origin.name ||
        other.origin.category != active.origin.category ||
        other.origin.loaded.empty() != active.origin.loaded.empty())
        return false;

    for (auto* parameter : bank.parameters())
    {
        const auto i = (size_t) parameter->getParameterIndex();
        const auto at = [i] (const std::vector<float>& v) { return i < v.size() ? v[i] : -1.0f; };
        if (! juce::exactlyEqual (at (other.values), at (active.values)) ||
            ! juce::exactlyEqual (at (other.origin.loaded), at (active.origin.loaded)))
            return false;
    }
    return true;
}

// The other slot's values reach the parameters in gestures the host hears, each only if it moves;
// the usual glides of the engine make the switch click-free.
void EditSession::switchSlots()
{
    record (
        [this]
        {
            const auto leaving = live();
            Sound arriving;
            {
                const juce::ScopedLock sl (bank.lock);
                arriving = otherSlot;
                otherSlot = leaving;
                slot = 1 - slot;
            }

            const auto& parameters = processor.getParameters();
            for (size_t i = 0; i < std::min ((size_t) parameters.size(), arriving.values.size()); ++i)
            {
                auto* parameter = parameters[(int) i];
                if (bank.sets (*parameter) &&
                    ! juce::exactlyEqual (parameter->getValue(), arriving.values[i]))
                    presets::Bank::setAsGesture (*static_cast<juce::RangedAudioParameter*> (parameter),
                                                 arriving.values[i]);
            }
            bank.setOrigin (arriving.origin);
        });
}

void EditSession::copyToOther()
{
    record (
        [this]
        {
            const auto copy = live();
            const juce::ScopedLock sl (bank.lock);
            otherSlot = copy;
        });
}

void EditSession::restoreSlots (int activeSlot, std::optional<Sound> otherSound)
{
    auto sound = otherSound.has_value() ? std::move (*otherSound) : live();
    {
        const juce::ScopedLock sl (bank.lock);
        slot = activeSlot == 1 ? 1 : 0;
        otherSlot = std::move (sound);
    }
    historyStale = true;
}
