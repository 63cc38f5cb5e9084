#include "pipeline/QualitySwitch.h"

void QualitySwitch::prepare (double hostRate, int newLatency)
{
    rate = hostRate;
    latency = newLatency;
    gain.reset (fadeLength (rate));
    gain.setCurrentAndTargetValue (1.0f);
}

bool QualitySwitch::follow (int requested, int active)
{
    if (gain.getTargetValue() < 0.5f)
        return ! gain.isSmoothing();  // faded out: switch now

    if (requested != active)
    {
        // Out from the level heard now: a change during the fade in (or its silent start) goes down
        // from there.
        const float h = held();
        const float heard = std::max (0.0f, (gain.getCurrentValue() - h) / (1.0f - h));
        gain.reset (fadeLength (rate));
        gain.setCurrentAndTargetValue (heard);
        gain.setTargetValue (0.0f);
    }
    return false;
}

void QualitySwitch::switched (int newLatency)
{
    // Back in once the new filters' latency and the sections' first moments have passed (the road
    // starts from empty memories, its first output is abrupt).
    latency = newLatency;
    gain.reset (holdLength (latency, rate) + fadeLength (rate));
    gain.setTargetValue (1.0f);
}

float QualitySwitch::held() const
{
    const bool comingIn = gain.getTargetValue() > 0.5f;
    const float hold = comingIn ? (float) holdLength (latency, rate) : 0.0f;
    return hold / (hold + (float) fadeLength (rate));
}

void QualitySwitch::apply (float* left, float* right, int n)
{
    const float h = held();
    for (int i = 0; i < n; ++i)
    {
        const float g = std::max (0.0f, (gain.getNextValue() - h) / (1.0f - h));
        left[i] *= g;
        right[i] *= g;
    }
}
