#pragma once

// The sample rate the tests run at unless they say otherwise.
inline constexpr double fs = 48000.0;
