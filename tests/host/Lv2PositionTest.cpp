// The LV2 locked to the song through time:Position, in both forms hosts send: time:beat, or (as
// Ardour does) time:bar and time:barBeat in beats of time:beatUnit, sent once when the transport
// starts rolling and carried on by the plug-in until the next one.

#include "host/LilvHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

namespace
{

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocks = 120;
constexpr float kBpm = 97.0f;  // not the 120 a plug-in falls back to without a tempo

const std::string kUri = TAVRO_LV2_URI;

struct Position
{
    std::optional<double> beat;  // time:beat
    std::optional<int64_t> bar;  // time:bar and time:barBeat
    float barBeat = 0.0f;
    float beatsPerBar = 4.0f;
    int32_t beatUnit = 4;
};

struct Stereo
{
    std::vector<float> left, right;
};

Stereo noise (size_t n)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stereo s { std::vector<float> (n), std::vector<float> (n) };
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = dist (rng);
        s.right[i] = dist (rng);
    }
    return s;
}

void writePosition (lilvhost::Plugin& plugin, LV2_Atom_Forge& f, const Position& p, int64_t frame)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&f, 0);
    lv2_atom_forge_object (&f, &object, 0, plugin.map (LV2_TIME__Position));
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__frame));
    lv2_atom_forge_long (&f, frame);
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__speed));
    lv2_atom_forge_float (&f, 1.0f);
    if (p.beat)
    {
        lv2_atom_forge_key (&f, plugin.map (LV2_TIME__beat));
        lv2_atom_forge_double (&f, *p.beat);
    }
    if (p.bar)
    {
        lv2_atom_forge_key (&f, plugin.map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&f, p.barBeat);
        lv2_atom_forge_key (&f, plugin.map (LV2_TIME__bar));
        lv2_atom_forge_long (&f, *p.bar);
    }
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__beatUnit));
    lv2_atom_forge_int (&f, p.beatUnit);
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&f, p.beatsPerBar);
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&f, kBpm);
    lv2_atom_forge_pop (&f, &object);
}

// Renders noise with sync on; `positionAt` gives the position to send before a block, if any.
Stereo renderLocked (const std::function<std::optional<Position> (int block)>& positionAt)
{
    lilvhost::Plugin plugin (TAVRO_LV2_BUNDLE, kUri, kRate, kBlock);
    const auto in = noise (kBlock * kBlocks);
    Stereo out { std::vector<float> (in.left.size()), std::vector<float> (in.left.size()) };

    for (int b = 0; b < kBlocks; ++b)
    {
        const auto offset = (size_t) b * kBlock;
        plugin.run (in.left.data() + offset, in.right.data() + offset, out.left.data() + offset,
                    out.right.data() + offset, kBlock,
                    [&] (LV2_Atom_Forge& f)
                    {
                        if (b == 0)
                            plugin.writeParameter (f, kUri + ":sync", 1.0f);
                        if (const auto p = positionAt (b))
                            writePosition (plugin, f, *p, (int64_t) offset);
                    });
    }
    return out;
}

Stereo onceAtStart (const Position& p)
{
    return renderLocked ([p] (int block) { return block == 0 ? std::optional<Position> (p) : std::nullopt; });
}

float maxDifference (const Stereo& a, const Stereo& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return d;
}

Position beatForm (double quarters)
{
    return { quarters, std::nullopt, 0.0f, 4.0f, 4 };
}

}  // namespace

// 9.5 quarter notes into the song, as each form spells it.
TEST (Lv2Position, BarAndBeatWithinTheBarLockLikeTheBeat)
{
    struct Case
    {
        const char* name;
        Position position;
    };
    const Case cases[] = {
        { "4/4, bar 2 beat 1.5", { std::nullopt, 2, 1.5f, 4.0f, 4 } },
        { "6/8, bar 3 eighth 1", { std::nullopt, 3, 1.0f, 6.0f, 8 } },
        { "3/2, bar 1 half 1.75", { std::nullopt, 1, 1.75f, 3.0f, 2 } },
    };

    const auto reference = onceAtStart (beatForm (9.5));

    for (const auto& c : cases)
        EXPECT_EQ (maxDifference (onceAtStart (c.position), reference), 0.0f) << c.name;
}

TEST (Lv2Position, ThePositionMovesThePhase)
{
    // A quarter note is a quarter of the default one-bar cycle: clearly another sound.
    EXPECT_GT (maxDifference (onceAtStart (beatForm (9.5)), onceAtStart (beatForm (10.5))), 0.05f);
    EXPECT_GT (maxDifference (onceAtStart ({ std::nullopt, 2, 1.5f, 4.0f, 4 }),
                              onceAtStart ({ std::nullopt, 2, 2.5f, 4.0f, 4 })),
               0.05f);
}

// Ardour sends one position when the transport starts; the lock must hold through the blocks after
// it as if the host had sent the advancing position with every block.
TEST (Lv2Position, APositionSentOnceIsCarriedOnAtTheSongsTempo)
{
    const Position start { std::nullopt, 2, 1.5f, 4.0f, 4 };
    const auto everyBlock = renderLocked (
        [] (int block)
        {
            const double quarters = 9.5 + block * (double) kBlock / kRate * kBpm / 60.0;
            const auto bar = (int64_t) std::floor (quarters / 4.0);
            return std::optional<Position> ({ std::nullopt, bar, (float) (quarters - 4.0 * bar), 4.0f, 4 });
        });

    EXPECT_LT (maxDifference (onceAtStart (start), everyBlock), 1.0e-3f);
}
