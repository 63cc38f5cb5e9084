#pragma once

// The host's signals on their way in. Every sample that is not finite (a misbehaving plug-in
// upstream) is silence here, and one beyond the ceiling is clipped to it: no music is louder, and no
// filter, envelope or average then holds more than music can put there, so each forgets it as it
// forgets music. Every sample within the ceiling passes exactly.
struct InputStage
{
    // The loudest sample the road takes, +24 dBFS.
    static constexpr float kCeiling = 16.0f;

    struct Reading
    {
        float peak = 0.0f;     // of what went in
        double squares = 0.0;  // the sum of the squares of both sides, in double
        bool clipped = false;  // a sample was beyond the ceiling
    };

    // n samples of the main input into the dry and the work buffer (two sides each; a mono input
    // feeds both). A buffer the host flagged as silent is silence, whatever its memory holds.
    static Reading take (const float* const* channels, int numChannels, bool silent, int n, float* const dry[2],
                         float* const work[2]);

    // n samples of the key into `to` (two sides; a mono key feeds both). Without channels, silence.
    static void takeKey (const float* const* channels, int numChannels, int n, float* const to[2]);
};
