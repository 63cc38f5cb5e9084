/*
 * Turns the raw parameter values into the ph::Params the engine takes, at the tempo given.
 */
#include "processor/PhaserProcessor.h"


ph::Params PhaserProcessor::currentParams (double bpm) const
{
    ph::Params p;

    p.mode = params::choiceIndex (raw (params::mode), 2);
    p.stages = ph::kStageCounts[params::choiceIndex (raw (params::stages), ph::kNumStageCounts - 1)];

    // Synced, the rate is beats per second over the beats in one cycle: at 120 bpm, 4 beats give
    // 120 / 60 / 4 = 0.5 Hz.
    if (raw (params::sync) > 0.5f)
        p.rate = bpm / 60.0 / ph::kSyncDivs[params::choiceIndex (raw (params::div), ph::kNumSyncDivs - 1)].beats;
    else
        p.rate = (double) raw (params::rate);

    p.shape = params::choiceIndex (raw (params::shape), 4);
    // Percentages become fractions, so feedback spans -0.95 to 0.95; stereo below stays in
    // degrees.
    p.depth = raw (params::depth) * 0.01f;
    p.center = raw (params::center) * 0.01f;
    p.feedback = raw (params::feedback) * 0.01f;
    p.spread = raw (params::spread) * 0.01f;
    p.warmth = raw (params::warmth) * 0.01f;
    p.stereo = raw (params::stereo);
    p.direction = raw (params::direction) > 0.5f;
    p.tone = raw (params::tone) * 0.01f;
    p.duck = raw (params::duck) * 0.01f;
    p.mix = raw (params::mix) * 0.01f;
    p.key = raw (params::key) > 0.5f;

    return p;
}
