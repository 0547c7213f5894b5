/*
 * Checks that BiquadStreams, which queues pairs of one-section cascades and filters them together,
 * leaves every buffer and every delay line bit-identical to running the same pair with
 * BiquadCascade::filterInSeries. Each Pair holds two copies of its sections: one for the series
 * reference and one to queue. Both copies are retuned alike between blocks while keeping their
 * delay lines. A parameterised test varies the number of streams and the block length, with the
 * queued count capped at maxStreams. A second test covers pairs that add cannot batch with an
 * already queued stream and must filter straight away.
 */
#include "engine/filters/BiquadCascade.h"
#include "engine/filters/BiquadCoefficients.h"
#include "engine/filters/BiquadStreams.h"
#include "tests/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using namespace TestSignals;
using Taps = std::array<float, BiquadCascade::tapsPerSection>;

// Designs one section at 48 kHz with zero gain and packs it as six taps: b0, b1, b2, a 1 in the
// fourth slot, then a1 and a2. This is the layout init reads.
Taps designed (uint32_t type, float frequency, float resonanceDb)
{
    BiquadCoefficients c;
    c.sampleRate = 48000.0f;
    computeBiquadCoefficients (c, frequency, resonanceDb, 0.0f, type);
    return { c.b0, c.b1, c.b2, 1.0f, c.a1, c.a2 };
}

// New taps that keep the delay line, as the filters re-design between blocks.
void retune (BiquadCascade& cascade, const Taps& taps)
{
    // Feeding the saved delay values back into init carries the state over, so only the taps
    // change, as they would when a filter redesigns between blocks.
    float delay[BiquadCascade::delayValuesPerSection];
    cascade.getDelayLine (delay);
    cascade.init (taps.data(), delay);
}

// One stream's pair of sections, twice: run one after another, and side by side.
struct Pair
{
    // first and second serve the filterInSeries reference, and the wide pair is queued on
    // BiquadStreams. After every block the two copies must hold the same state.
    BiquadCascade first{ 1 }, second{ 1 };
    BiquadCascade wideFirst{ 1 }, wideSecond{ 1 };

    void tune (const Taps& firstTaps, const Taps& secondTaps)
    {
        // On the first tune each cascade is initialised with no delay values. Later tunes go
        // through retune, so state built up over earlier blocks is kept.
        for (auto* c : { &first, &wideFirst })
            c->isInitialised() ? retune (*c, firstTaps) : c->init (firstTaps.data(), nullptr);

        for (auto* c : { &second, &wideSecond })
            c->isInitialised() ? retune (*c, secondTaps) : c->init (secondTaps.data(), nullptr);
    }
};

// Compares the delay lines bit for bit, because the next block's retune reads them back and any
// drift would show up there.
bool sameDelayLines (const BiquadCascade& a, const BiquadCascade& b)
{
    float x[BiquadCascade::delayValuesPerSection], y[BiquadCascade::delayValuesPerSection];
    a.getDelayLine (x);
    b.getDelayLine (y);
    return sameBits (x, y, BiquadCascade::delayValuesPerSection);
}

struct StreamsCase
{
    int numStreams;
    int blockSize;
};

class BiquadStreamsOutput : public ::testing::TestWithParam<StreamsCase>
{
};
} // namespace

TEST_P (BiquadStreamsOutput, IsExactlyEachPairRunOneAfterAnother)
{
    const auto [numStreams, blockSize] = GetParam();
    std::vector<std::unique_ptr<Pair>> pairs;

    for (int s = 0; s < numStreams; ++s)
        pairs.push_back (std::make_unique<Pair>());

    BiquadStreams streams;
    unsigned seed = 1;

    // Blocks whose taps change between them: every stream its own tone-control-like pair at
    // first, then resonant sections, then the first designs again.
    for (int block = 0; block < 5; ++block)
    {
        for (int s = 0; s < numStreams; ++s)
        {
            const auto spread = static_cast<float> (s + 1);

            // Blocks 1 and 4 use a resonant band-pass and a peak, and blocks 0, 2 and 3 use the
            // high-pass and low-pass pair. spread gives each stream its own corners: stream 2
            // (spread 3) gets a 60 Hz high-pass and a 19900 Hz low-pass.
            if (block % 3 == 1)
                pairs[static_cast<size_t> (s)]->tune (designed (bandPassBiquad, 300.0f * spread, 9.0f), designed (peakBiquad, 900.0f + 50.0f * spread, 6.0f));
            else
                pairs[static_cast<size_t> (s)]->tune (designed (highPassBiquad, 20.0f * spread, -3.0f), designed (lowPassBiquad, 22000.0f - 700.0f * spread, -3.0f));
        }

        std::vector<std::vector<float>> expected, output;

        for (int s = 0; s < numStreams; ++s)
        {
            // Each stream gets fresh noise under its own seed. The noise is copied so that the
            // reference and queued paths start from identical samples.
            expected.push_back (noise (static_cast<size_t> (blockSize), ++seed));
            output.push_back (expected.back());
        }

        for (int s = 0; s < numStreams; ++s)
        {
            auto& pair = *pairs[static_cast<size_t> (s)];
            // The reference pair filters its buffer here and now, while the wide pair is only
            // handed to streams with its buffer and length.
            BiquadCascade::filterInSeries (pair.first, pair.second, expected[static_cast<size_t> (s)].data(), blockSize);
            streams.add (pair.wideFirst, pair.wideSecond, output[static_cast<size_t> (s)].data(), blockSize);
        }

        // The queued count is capped at maxStreams, and filter empties the queue, so each block
        // starts counting again from zero.
        EXPECT_EQ (streams.getNumStreams(), std::min (numStreams, BiquadStreams::maxStreams));
        streams.filter();
        EXPECT_EQ (streams.getNumStreams(), 0);

        for (int s = 0; s < numStreams; ++s)
        {
            const auto& pair = *pairs[static_cast<size_t> (s)];
            // The comparison is exact, not approximate: batching must reproduce each stream's
            // arithmetic precisely. The delay lines are checked too, since the next block
            // continues from them.
            ASSERT_TRUE (sameBits (output[static_cast<size_t> (s)].data(), expected[static_cast<size_t> (s)].data(), static_cast<size_t> (blockSize)))
                << "stream " << s << ", block " << block;
            ASSERT_TRUE (sameDelayLines (pair.first, pair.wideFirst) && sameDelayLines (pair.second, pair.wideSecond)) << "stream " << s << ", block " << block;
        }
    }
}

// Stream counts from 1 to 19 and lengths from 1 to 512 are combined, including odd sizes such as
// 3, 65, 129 and 200. Each case is named like 4Streams65Samples.
INSTANTIATE_TEST_SUITE_P (StreamCountsAndBlockSizes,
                          BiquadStreamsOutput,
                          ::testing::Values (StreamsCase{ 1, 1 },
                                             StreamsCase{ 1, 512 },
                                             StreamsCase{ 2, 3 },
                                             StreamsCase{ 3, 64 },
                                             StreamsCase{ 4, 65 },
                                             StreamsCase{ 5, 1 },
                                             StreamsCase{ 7, 200 },
                                             StreamsCase{ 8, 512 },
                                             StreamsCase{ 15, 129 },
                                             StreamsCase{ 16, 64 },
                                             StreamsCase{ 19, 100 }),
                          [] (const auto& info)
                          { return std::to_string (info.param.numStreams) + "Streams" + std::to_string (info.param.blockSize) + "Samples"; });

TEST (BiquadStreams, PairsThatCannotRunSideBySideAreFilteredAtOnceWithTheSameOutput)
{
    const auto highPass = designed (highPassBiquad, 30.0f, -3.0f);
    const auto lowPass = designed (lowPassBiquad, 15000.0f, -3.0f);
    // The two tap sets sit next to each other, twelve floats in a row, so a two-section cascade
    // initialised from the first one also reads the low-pass that follows it.
    Taps twoSections[2] = { highPass, lowPass };

    struct Case
    {
        const char* name;
        int sections;
        int length;
        bool sameCascade;
    };

    // A queued stream of 64 samples sets the batch's length.
    for (const auto& c : { Case{ "two sections", 2, 64, false }, Case{ "another length", 1, 63, false }, Case{ "one cascade twice", 1, 64, true } })
    {
        BiquadCascade queuedFirst (1), queuedSecond (1);
        queuedFirst.init (highPass.data(), nullptr);
        queuedSecond.init (lowPass.data(), nullptr);

        BiquadCascade first (c.sections), second (1), referenceFirst (c.sections), referenceSecond (1);

        // With two sections, init reads the high-pass and then the low-pass. With one section, it
        // reads the high-pass only.
        for (auto* cascade : { &first, &referenceFirst })
            cascade->init (twoSections[0].data(), nullptr);

        for (auto* cascade : { &second, &referenceSecond })
            cascade->init (lowPass.data(), nullptr);

        auto expected = noise (static_cast<size_t> (c.length), 3);
        auto output = expected;
        auto queued = noise (64, 4);

        BiquadStreams streams;
        streams.add (queuedFirst, queuedSecond, queued.data(), 64);

        if (c.sameCascade)
        {
            // Passing one cascade as both halves runs that section twice over the block, carrying
            // its state from the first pass into the second.
            BiquadCascade::filterInSeries (referenceFirst, referenceFirst, expected.data(), c.length);
            streams.add (first, first, output.data(), c.length);
        }
        else
        {
            BiquadCascade::filterInSeries (referenceFirst, referenceSecond, expected.data(), c.length);
            streams.add (first, second, output.data(), c.length);
        }

        EXPECT_EQ (streams.getNumStreams(), 1) << c.name;
        EXPECT_TRUE (sameBits (output.data(), expected.data(), expected.size())) << c.name;
        streams.filter();
        // After filter runs the queued stream, the unbatched buffer must still equal the
        // reference, so the batch wrote only to its own buffer.
        EXPECT_TRUE (sameBits (output.data(), expected.data(), expected.size())) << c.name << ": touched again by the queued pass";
    }
}
