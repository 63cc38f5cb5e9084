#pragma once

#include <cstddef>

// The analytic magnitude response of the phaser's signal path at one frequency, for the sweep
// display: the all-pass cascades at their sweep frequencies, the feedback loop with its 7 kHz
// low-pass and one sample of delay, the mode's combination and the loudness-compensated mix.
// (No detune, saturation or tone: a picture of the notches, not a bit-exact model.)

namespace ph
{

// Level in dB of the modelled output for a unit sine at freq.
double responseDb (double freq, double sampleRate, double centreA, double centreB, double weightA, double weightB,
                   int mode, int stages, double spread, double feedback, double mix);

// The same at many frequencies for one setting: the stages' coefficients are worked out once.
void responseDb (const double* freqs, float* levelsDb, size_t count, double sampleRate, double centreA,
                 double centreB, double weightA, double weightB, int mode, int stages, double spread,
                 double feedback, double mix);

} // namespace ph
