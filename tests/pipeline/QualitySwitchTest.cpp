#include <gtest/gtest.h>

#include <vector>

#include "pipeline/QualitySwitch.h"
#include "support/SampleRate.h"

namespace
{
// The gain the switch puts on n samples of a steady 1.
std::vector<float> gains (QualitySwitch& s, int n)
{
    std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f);
    s.apply (left.data(), right.data(), n);
    EXPECT_EQ (left, right);
    return left;
}
} // namespace

TEST (QualitySwitch, AChangeFadesOutStaysSilentThroughTheHoldAndFadesBackIn)
{
    QualitySwitch s;
    s.prepare (fs, 0);
    EXPECT_FALSE (s.fading());
    EXPECT_FALSE (s.follow (0, 0)) << "nothing asked, nothing to do";
    EXPECT_FALSE (s.fading());

    // 2x asked for: 5 ms down to silence before the road may switch.
    const int fade = QualitySwitch::fadeLength (fs);
    EXPECT_EQ (fade, 240);
    EXPECT_FALSE (s.follow (1, 0));
    EXPECT_TRUE (s.fading());
    const auto out = gains (s, fade);
    for (int i = 1; i < fade; ++i)
        ASSERT_LE (out[(size_t) i], out[(size_t) i - 1]) << i;
    EXPECT_NEAR (out.front(), 1.0f - 1.0f / (float) fade, 1e-5f);
    EXPECT_EQ (out.back(), 0.0f);

    // Faded out: switch now; silent through the new latency and 2 ms, then 5 ms back in.
    EXPECT_TRUE (s.follow (1, 0));
    const int latency = 3;
    s.switched (latency);
    const int hold = QualitySwitch::holdLength (latency, fs);
    EXPECT_EQ (hold, 3 + 96);
    EXPECT_TRUE (s.fading());
    const auto in = gains (s, hold + fade);
    for (int i = 0; i < hold; ++i)
        ASSERT_LE (in[(size_t) i], 1e-6f) << i;
    for (int i = hold + 1; i < hold + fade; ++i)
        ASSERT_GT (in[(size_t) i], in[(size_t) i - 1]) << i;
    EXPECT_EQ (in.back(), 1.0f);
    EXPECT_FALSE (s.fading());
    EXPECT_FALSE (s.follow (1, 1));
}

TEST (QualitySwitch, AChangeWhileComingBackGoesDownFromTheLevelHeard)
{
    QualitySwitch s;
    s.prepare (fs, 0);
    s.follow (1, 0);
    gains (s, QualitySwitch::fadeLength (fs));
    ASSERT_TRUE (s.follow (1, 0));
    s.switched (5);

    // Half way up the fade in, 4x is asked for.
    const int hold = QualitySwitch::holdLength (5, fs);
    const float heard = gains (s, hold + QualitySwitch::fadeLength (fs) / 2).back();
    ASSERT_GT (heard, 0.3f);
    ASSERT_LT (heard, 0.7f);

    EXPECT_FALSE (s.follow (2, 1));
    const auto down = gains (s, QualitySwitch::fadeLength (fs));
    EXPECT_LE (down.front(), heard) << "never up to full level first";
    EXPECT_GT (down.front(), heard - 0.01f) << "and no jump down either";
    EXPECT_EQ (down.back(), 0.0f);
    EXPECT_TRUE (s.follow (2, 1));
}
