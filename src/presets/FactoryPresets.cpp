/*
 * Builds the table of built-in presets, each row a category, a name and the settings that differ
 * from the defaults. Settings are keyed by the parameter table's enum names, so a misspelt one
 * does not compile. Values are in each parameter's own units, not normalised: Bank::apply passes
 * them through convertTo0to1 when it loads a row.
 */
#include "presets/Preset.h"

// Each preset lists only what it changes; loading returns every other parameter of the sound to its
// default first. Choice values are item indices.

std::vector<presets::Preset> presets::factoryPresets()
{
    using enum params::Index;

    // A row's position is the index Bank::load takes and Origin::factory remembers, so inserting,
    // removing or reordering rows makes a saved index point at another preset; a new row at the
    // end leaves the others where they are. Counting from 0, "Electric Piano Swirl" is 5: loading
    // it sets stages, rate, feedback, stereo and tone from its row, while depth, mix and the other
    // sound parameters go to their defaults. The first row's empty list therefore resets the whole
    // sound.
    return {
        { "Start", "Default", {} },

        { "Guitar", "Classic Four",
          { { stages, 0 }, { rate, 0.5f }, { feedback, 0 }, { depth, 60 }, { center, 40 }, { warmth, 40 } } },
        { "Guitar", "Vintage Swoosh",
          { { stages, 0 }, { rate, 0.4f }, { shape, 2 }, { feedback, 35 }, { warmth, 50 }, { tone, -35 } } },
        { "Guitar", "Funk Rhythm",
          { { sync, 1 }, { div, 6 }, { feedback, 55 }, { depth, 55 }, { center, 50 } } },
        { "Guitar", "Deep Twelve",
          { { stages, 3 }, { rate, 0.15f }, { feedback, 70 }, { depth, 90 }, { warmth, 50 } } },

        { "Keys", "Electric Piano Swirl",
          { { stages, 1 }, { rate, 0.6f }, { feedback, 30 }, { stereo, 150 }, { tone, -40 } } },
        { "Keys", "Organ Chorale",
          { { mode, 1 }, { stages, 2 }, { rate, 0.8f }, { feedback, 20 }, { mix, 45 }, { stereo, 120 } } },

        { "Vocals", "Dreamy Vocal",
          { { stages, 1 }, { rate, 0.2f }, { depth, 50 }, { feedback, 30 }, { duck, 50 }, { mix, 35 },
            { stereo, 120 }, { tone, -30 } } },
        { "Vocals", "Psych Vocal",
          { { mode, 1 }, { stages, 3 }, { rate, 0.3f }, { feedback, 60 }, { duck, 30 } } },

        { "Drums", "Jet Overheads",
          { { stages, 4 }, { rate, 0.08f }, { depth, 100 }, { feedback, 85 }, { center, 55 } } },
        { "Drums", "Drum Bus Swirl",
          { { sync, 1 }, { div, 2 }, { feedback, 40 }, { mix, 35 } } },

        { "Bass", "Bass Wobble",
          { { sync, 1 }, { div, 6 }, { stages, 1 }, { center, 20 }, { depth, 50 }, { feedback, 50 },
            { tone, 10 }, { mix, 45 } } },
        { "Bass", "Low Phase",
          { { stages, 0 }, { center, 15 }, { depth, 40 }, { feedback, 30 }, { mix, 40 } } },

        { "Synth", "Endless Rise",
          { { mode, 2 }, { stages, 4 }, { rate, 0.1f }, { feedback, 60 }, { depth, 80 } } },
        { "Synth", "Endless Fall",
          { { mode, 2 }, { stages, 4 }, { rate, 0.1f }, { feedback, 60 }, { depth, 80 }, { direction, 1 } } },
        { "Synth", "Envelope Quack",
          { { shape, 4 }, { feedback, 70 }, { depth, 80 }, { center, 35 }, { mix, 60 } } },
        { "Synth", "Random Drift",
          { { mode, 1 }, { shape, 3 }, { rate, 0.25f }, { feedback, 50 }, { stereo, 180 } } },

        { "FX", "Vibrato",
          { { stages, 0 }, { rate, 5 }, { depth, 25 }, { feedback, 0 }, { mix, 100 } } },
        { "FX", "Twenty-Four Stage Jet",
          { { stages, 5 }, { rate, 0.05f }, { depth, 100 }, { feedback, -85 }, { warmth, 60 } } },

        { "Mix Bus", "Subtle Motion",
          { { stages, 0 }, { rate, 0.1f }, { depth, 30 }, { feedback, 10 }, { mix, 20 }, { warmth, 20 } } },
    };
}
