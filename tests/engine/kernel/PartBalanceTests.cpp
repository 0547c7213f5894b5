#include "engine/kernels/PartBalance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int block = 256;

VoicePostProcessParameters panAt (float pan)
{
    VoicePostProcessParameters settings;
    settings.pan = ValueOrBuffer{ pan, nullptr, false };
    return settings;
}
} // namespace

// A pan at rest is handed on as one value; a step glides each channel's gain from the old
// pan's to the new one's without a step of its own, and comes to rest on it; a slot reset
// takes the next pan at once. Each slot glides apart from the others.
TEST (PartBalance, GlidesEachSlotsGainsToANewPanAndRestsThere)
{
    PartBalance<2, 2> balance;
    balance.prepare (48000.0);

    auto settings = panAt (-1.0f);
    balance.glide (0, settings, block);
    EXPECT_EQ (settings.panGains[0], nullptr);
    EXPECT_EQ (settings.panGains[1], nullptr);

    settings = panAt (1.0f);
    balance.glide (0, settings, block);
    ASSERT_NE (settings.panGains[0], nullptr);
    ASSERT_NE (settings.panGains[1], nullptr);

    for (unsigned channel = 0; channel < 2; ++channel)
    {
        const auto* gains = settings.panGains[channel];
        const auto from = panGainForChannel (-1.0f, channel);
        const auto to = panGainForChannel (1.0f, channel);
        EXPECT_LT (std::abs (gains[0] - from), 0.1f * std::abs (to - from)) << channel;
        EXPECT_NEAR (gains[block - 1], to, 1.0e-3f) << channel;

        for (int i = 1; i < block; ++i)
            ASSERT_LT (std::abs (gains[i] - gains[i - 1]), 0.2f * std::abs (to - from)) << channel << " sample " << i;
    }

    // The other slot never moved.
    auto other = panAt (1.0f);
    balance.glide (1, other, block);
    EXPECT_EQ (other.panGains[0], nullptr);

    // Settled, the new pan is one value again; reset, a step is taken at once.
    for (int k = 0; k < 4; ++k)
    {
        settings = panAt (1.0f);
        balance.glide (0, settings, block);
    }

    EXPECT_EQ (settings.panGains[0], nullptr);
    balance.reset (0);
    settings = panAt (-1.0f);
    balance.glide (0, settings, block);
    EXPECT_EQ (settings.panGains[0], nullptr);
    EXPECT_EQ (settings.panGains[1], nullptr);
}
