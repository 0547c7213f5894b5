#include "core/processing/ValueGlide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// A value that is not a number, from a broken modulation or host value, must not stay in the
// glide: it holds where it was and follows the next real value as before.
TEST (ValueGlide, AValueThatIsNotANumberLeavesTheGlideWhereItWas)
{
    constexpr float notNumbers[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto bad : notNumbers)
    {
        ValueGlide glide;
        glide.prepare (48000.0);
        std::vector<float> values{ 0.25f, 0.25f, bad, bad, 0.75f };
        values.resize (480, 0.75f); // 10 ms, far past the glide
        glide.process (values.data(), values.data(), static_cast<int> (values.size()));

        for (const auto v : values)
            EXPECT_TRUE (std::isfinite (v)) << bad;

        EXPECT_FLOAT_EQ (values[2], 0.25f) << bad;
        EXPECT_NEAR (values.back(), 0.75f, 0.01f) << bad;
        EXPECT_TRUE (glide.restsOn (bad)) << bad;
    }
}
