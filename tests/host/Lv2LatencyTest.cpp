// The LV2's latency port as a plain LV2 host reads it after each run(): the latency of the quality
// the host picked once the plug-in has switched (its message thread passes the new value on), and
// the delay the audio really takes.

#include "host/LilvHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
const std::string kUri = TAVRO_LV2_URI;
constexpr uint32_t kBlock = 256;
}  // namespace

TEST (Lv2Latency, ThePortTellsTheLatencyOfTheQualityAndTheAudioTakesThatLong)
{
    lilvhost::Plugin plugin (TAVRO_LV2_BUNDLE, kUri, 48000.0, kBlock);
    std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
    auto play = [&] (const lilvhost::Plugin::Writer& write = {})
    { plugin.run (inL.data(), inR.data(), outL.data(), outR.data(), kBlock, write); };

    // The dry signal only: an impulse stays an impulse, delayed by the filters.
    play ([&] (LV2_Atom_Forge& f) { plugin.writeParameter (f, kUri + ":mix", 0.0f); });
    EXPECT_EQ (plugin.latency(), 0.0f) << "Standard";

    for (const auto& [quality, latency] : { std::pair (2, 5), std::pair (1, 3), std::pair (0, 0) })
    {
        SCOPED_TRACE ("quality " + std::to_string (quality));
        play ([&, q = quality] (LV2_Atom_Forge& f) { plugin.writeParameter (f, kUri + ":quality", (float) q); });

        // A host plays on and reads the port after every block until the new value is there; the
        // deadline is for a hang, not for a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (plugin.latency() != (float) latency && std::chrono::steady_clock::now() < deadline)
        {
            play();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_EQ (plugin.latency(), (float) latency);

        // Once the switch has faded back in (7 ms), an impulse comes out that much later: its
        // loudest sample within one (the filters lean a little late).
        for (int block = 0; block < 4; ++block)
            play();
        std::fill (inL.begin(), inL.end(), 0.0f);
        inL[100] = inR[100] = 0.5f;
        play();
        inL[100] = inR[100] = 0.0f;
        const auto loudest =
            std::max_element (outL.begin(), outL.end(),
                              [] (float a, float b) { return std::abs (a) < std::abs (b); }) -
            outL.begin();
        EXPECT_LE (std::abs (loudest - 100 - latency), quality == 0 ? 0 : 1);
        EXPECT_GT (outL[(size_t) loudest], 0.25f);
    }
}
