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
    float speed = 1.0f;  // 0: the transport stands
    float bpm = kBpm;
    uint32_t frameInBlock = 0;  // where in the block the host puts the message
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

void writePosition (lilvhost::Plugin& plugin, LV2_Atom_Forge& f, const Position& p, int64_t blockStart)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&f, p.frameInBlock);
    lv2_atom_forge_object (&f, &object, 0, plugin.map (LV2_TIME__Position));
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__frame));
    lv2_atom_forge_long (&f, blockStart + p.frameInBlock);
    lv2_atom_forge_key (&f, plugin.map (LV2_TIME__speed));
    lv2_atom_forge_float (&f, p.speed);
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
    lv2_atom_forge_float (&f, p.bpm);
    lv2_atom_forge_pop (&f, &object);
}

// Renders noise with sync on (to `division`, 1 bar by default); `positionAt` gives the position to
// send in a block, if any.
Stereo renderLocked (const std::function<std::optional<Position> (int block)>& positionAt,
                     float division = 2.0f)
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
                        {
                            plugin.writeParameter (f, kUri + ":sync", 1.0f);
                            plugin.writeParameter (f, kUri + ":div", division);
                        }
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

// The song position `frames` samples after `quarters`, at `bpm`, in 4/4, spelt with time:beat.
Position later (double quarters, int64_t frames, float bpm = kBpm)
{
    auto p = beatForm (quarters + (double) frames / kRate * bpm / 60.0);
    p.bpm = bpm;
    return p;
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

// Hosts put a position where in the block it holds, not only at its start: the same song, told in
// the middle of every block or at its start, must sound the same. A sixteenth-note sweep makes a
// few milliseconds clearly audible.
TEST (Lv2Position, APositionInsideABlockCountsFromItsOwnFrame)
{
    constexpr float sixteenth = 8.0f;
    const auto atBlockStarts = renderLocked (
        [] (int block) { return std::optional<Position> (later (9.5, (int64_t) block * kBlock)); },
        sixteenth);

    for (uint32_t frame : { 1u, 100u, kBlock - 1 })
    {
        const auto inside = renderLocked (
            [frame] (int block)
            {
                auto p = later (9.5, (int64_t) block * kBlock + frame);
                p.frameInBlock = frame;
                return std::optional<Position> (p);
            },
            sixteenth);
        EXPECT_LT (maxDifference (inside, atBlockStarts), 1.0e-4f) << "frame " << frame;
    }

    // Told once, in the middle of the first block, and carried on from there.
    const auto once = renderLocked (
        [] (int block)
        {
            auto p = later (9.5, 100);
            p.frameInBlock = 100;
            return block == 0 ? std::optional<Position> (p) : std::nullopt;
        },
        sixteenth);
    EXPECT_LT (maxDifference (once, atBlockStarts), 1.0e-4f);

    // And it matters: the same positions told a block late are another sound.
    const auto late = renderLocked (
        [] (int block) { return std::optional<Position> (later (9.5, (int64_t) (block - 1) * kBlock)); },
        sixteenth);
    EXPECT_GT (maxDifference (late, atBlockStarts), 0.05f);
}

// The transport stops (speed 0) and starts again somewhere else: while it stands the sweep runs on
// from where it was, without a jump; once it rolls again it locks to the new position.
TEST (Lv2Position, StoppingRunsOnFreelyAndRestartingLocksToTheNewPosition)
{
    constexpr int stopAt = 40, restartAt = 80;
    constexpr double restartFrom = 33.25;

    // The same song without the stop: rolling, and moved to the new position at the restart.
    const auto rolling = renderLocked (
        [] (int block)
        {
            return std::optional<Position> (
                block < restartAt ? later (9.5, (int64_t) block * kBlock)
                                  : later (restartFrom, (int64_t) (block - restartAt) * kBlock));
        });

    const auto stopped = renderLocked (
        [] (int block)
        {
            if (block == 0)
                return std::optional<Position> (later (9.5, 0));
            if (block == stopAt)
            {
                auto p = later (9.5, (int64_t) block * kBlock);
                p.speed = 0.0f;
                return std::optional<Position> (p);
            }
            if (block == restartAt)
                return std::optional<Position> (later (restartFrom, 0));
            return std::optional<Position>();
        });

    EXPECT_LT (maxDifference (stopped, rolling), 1.0e-3f);

    // A restart the plug-in ignored would go on from the old place.
    const auto notMoved = renderLocked (
        [] (int block) { return std::optional<Position> (later (9.5, (int64_t) block * kBlock)); });
    EXPECT_GT (maxDifference (notMoved, rolling), 0.05f);
}

// Hosts may send both spellings at once: time:beat counts, and time:bar with time:barBeat agree.
TEST (Lv2Position, BeatAndBarTogetherLockLikeTheBeatAlone)
{
    auto both = beatForm (9.5);
    both.bar = 2;
    both.barBeat = 1.5f;
    EXPECT_EQ (maxDifference (onceAtStart (both), onceAtStart (beatForm (9.5))), 0.0f);
}

// A tempo change arrives as a new position with the new tempo; the plug-in carries the song on at
// that tempo, as if the host had sent the advancing position with every block.
TEST (Lv2Position, ATempoChangeCarriesOnAtTheNewTempo)
{
    constexpr int changeAt = 50;
    constexpr float faster = 180.0f;
    const double quartersAtChange = 9.5 + (double) changeAt * kBlock / kRate * kBpm / 60.0;
    auto position = [&] (int block)
    {
        return block < changeAt ? later (9.5, (int64_t) block * kBlock)
                                : later (quartersAtChange, (int64_t) (block - changeAt) * kBlock, faster);
    };

    const auto everyBlock =
        renderLocked ([&] (int block) { return std::optional<Position> (position (block)); });
    const auto toldOnChange = renderLocked (
        [&] (int block) {
            return block == 0 || block == changeAt ? std::optional<Position> (position (block))
                                                   : std::nullopt;
        });
    EXPECT_LT (maxDifference (toldOnChange, everyBlock), 1.0e-3f);

    // Carried on at the old tempo, the sweep would drift away.
    const auto oldTempo = renderLocked (
        [&] (int block) { return block == 0 ? std::optional<Position> (position (0)) : std::nullopt; });
    EXPECT_GT (maxDifference (oldTempo, everyBlock), 0.05f);
}
