#include "processor/PhaserProcessor.h"

namespace
{
// A choice index from a raw float: truncated toward zero and kept inside [0, last]
// (NaN gives 0, so a corrupt value can never index outside a table).
int choiceIndex (float raw, int last)
{
    if (! (raw >= 0.0f))
        return 0;

    return raw >= (float) last ? last : (int) raw;
}
} // namespace

ph::Params PhaserProcessor::currentParams (double bpm) const
{
    ph::Params p;

    p.mode = choiceIndex (raw (params::mode), 2);
    p.stages = ph::kStageCounts[choiceIndex (raw (params::stages), ph::kNumStageCounts - 1)];

    if (raw (params::sync) > 0.5f)
        p.rate = bpm / 60.0 / ph::kSyncDivs[choiceIndex (raw (params::div), ph::kNumSyncDivs - 1)].beats;
    else
        p.rate = (double) raw (params::rate);

    p.shape = choiceIndex (raw (params::shape), 4);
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

    return p;
}
