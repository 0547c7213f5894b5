#include "engine/postprocess/DelayLine.h"
#include "engine/postprocess/DoubleFilter.h"
#include "engine/postprocess/PanStage.h"
#include "engine/postprocess/VoicePostProcess.h"

#include "../AllocationCounter.h"
#include "tests/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

ValueOrBuffer valueOf (float value)
{
    return ValueOrBuffer{ value, nullptr, false };
}

ValueOrBuffer bufferOf (std::vector<float>& values)
{
    return ValueOrBuffer{ 0.0f, values.data(), true };
}

// Runs a whole signal through one channel of a delay line in blocks of blockSize.
std::vector<float> runDelay (DelayLine& line, std::vector<float> signal, float delayMs, unsigned blockSize)
{
    DelayLineParameters parameters;
    parameters.delayMs = valueOf (delayMs);

    for (size_t start = 0; start < signal.size(); start += blockSize)
        line.process (signal.data() + start, static_cast<unsigned> (std::min<size_t> (blockSize, signal.size() - start)), 0, parameters);

    return signal;
}

int positionOfLargest (const std::vector<float>& signal)
{
    return static_cast<int> (std::max_element (signal.begin(), signal.end(), [] (float a, float b)
                                               { return std::abs (a) < std::abs (b); }) -
                             signal.begin());
}

std::vector<float> sine (double frequency, double sampleRate, size_t length)
{
    std::vector<float> signal (length);

    for (size_t i = 0; i < length; ++i)
        signal[i] = static_cast<float> (std::sin (twoPi * frequency * static_cast<double> (i) / sampleRate));

    return signal;
}

double rms (const float* samples, size_t count)
{
    double sum = 0.0;

    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return std::sqrt (sum / static_cast<double> (count));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

//==============================================================================
struct DelayCapacityCase
{
    double sampleRate;
    int capacity;
};

class DelayLineCapacity : public testing::TestWithParam<DelayCapacityCase>
{
};

TEST_P (DelayLineCapacity, Holds250MillisecondsRoundedUpToFourPlus64)
{
    DelayLine line;
    line.prepare (2, GetParam().sampleRate);
    EXPECT_EQ (line.getCapacity(), GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, DelayLineCapacity, testing::Values (DelayCapacityCase{ 44100.0, 11092 }, DelayCapacityCase{ 48000.0, 12064 }, DelayCapacityCase{ 96000.0, 24064 }, DelayCapacityCase{ 22050.0, 5576 }));

//==============================================================================
struct DelayCase
{
    double sampleRate;
    float delayMs;
    unsigned blockSize;
    int expectedDelay;
};

class DelayLineImpulse : public testing::TestWithParam<DelayCase>
{
};

TEST_P (DelayLineImpulse, DelaysAnImpulseByTheTimePlus65Samples)
{
    const auto& c = GetParam();
    DelayLine line;
    line.prepare (1, c.sampleRate);

    std::vector<float> signal (static_cast<size_t> (c.expectedDelay + 3000), 0.0f);
    constexpr int impulseAt = 1000;
    signal[impulseAt] = 1.0f;

    const auto out = runDelay (line, signal, c.delayMs, c.blockSize);
    EXPECT_EQ (positionOfLargest (out) - impulseAt, c.expectedDelay);
    EXPECT_NEAR (out[static_cast<size_t> (impulseAt + c.expectedDelay)], 1.0f, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Times, DelayLineImpulse, testing::Values (DelayCase{ 44100.0, 0.0f, 64, 129 }, DelayCase{ 44100.0, 250.0f, 64, 11090 }, DelayCase{ 48000.0, 2.5f, 64, 185 }, DelayCase{ 48000.0, 0.0f, 1, 129 }, DelayCase{ 48000.0, 10.0f, 512, 545 }, DelayCase{ 96000.0, 250.0f, 37, 24065 }, DelayCase{ 44100.0, 1000.0f, 64, 11092 - 64 + 65 }));

TEST (DelayLine, ReadsFractionalDelaysWithLagrangeInterpolation)
{
    constexpr double rate = 48000.0;
    DelayLine line;
    line.prepare (1, rate);

    // 5.01 ms is 240.48 samples, plus the 65 of the line; the run wraps the ring three times.
    const auto in = sine (1000.0, rate, 40000);
    const auto out = runDelay (line, in, 5.01f, 64);
    const auto delay = 5.01 * 0.001 * rate + 65.0;

    for (size_t i = 1000; i < in.size(); ++i)
        ASSERT_NEAR (out[i], std::sin (twoPi * 1000.0 * (static_cast<double> (i) - delay) / rate), 2.0e-3) << i;
}

// A delay of a whole number of samples hands every sample on exactly, also where the
// read wraps around the ring.
TEST (DelayLine, AWholeSampleDelayGivesTheInputBackToTheLastBit)
{
    constexpr double rate = 48000.0;
    // At 0 ms the line delays by its own 129 samples.
    constexpr size_t delaySamples = 129;

    for (const unsigned blockSize : { 1u, 64u, 1000u })
    {
        DelayLine line;
        line.prepare (1, rate);
        const auto in = sine (440.0, rate, 40000);
        const auto out = runDelay (line, in, 0.0f, blockSize);

        for (size_t i = delaySamples; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i - delaySamples]) << "block " << blockSize << ", sample " << i;
    }
}

TEST (DelayLine, FollowsAPerSampleDelayBuffer)
{
    DelayLine line;
    line.prepare (1, 48000.0);

    // Constant signal: whatever the delay, once the line is filled the output is the input.
    std::vector<float> signal (2048, 0.5f);
    std::vector<float> times (64);
    DelayLineParameters parameters;
    parameters.delayMs = bufferOf (times);

    for (size_t start = 0; start < signal.size(); start += 64)
    {
        for (size_t i = 0; i < 64; ++i)
            times[i] = static_cast<float> ((start + i) % 7) * 0.5f;

        line.process (signal.data() + start, 64, 0, parameters);
    }

    for (size_t i = 300; i < signal.size(); ++i)
        ASSERT_NEAR (signal[i], 0.5f, 1.0e-5f);
}

TEST (DelayLine, ResetClearsTheStoredSignal)
{
    DelayLine line;
    line.prepare (1, 44100.0);
    runDelay (line, std::vector<float> (1000, 1.0f), 0.0f, 64);
    line.reset();

    const auto out = runDelay (line, std::vector<float> (1000, 0.0f), 0.0f, 64);

    for (auto sample : out)
        ASSERT_EQ (sample, 0.0f);
}

TEST (DelayLine, KeepsChannelsApart)
{
    DelayLine line;
    line.prepare (2, 44100.0);
    DelayLineParameters parameters;
    parameters.delayMs = valueOf (0.0f);

    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    left[0] = 1.0f;
    line.process (left.data(), 512, 0, parameters);
    line.process (right.data(), 512, 1, parameters);

    EXPECT_EQ (left[129], 1.0f);
    EXPECT_EQ (positionOfLargest (right), 0);
    EXPECT_EQ (right[0], 0.0f);
}

//==============================================================================
struct ToneControlCase
{
    float control;
    double cornerHz;
    bool highPass; // false: the low-pass sets the corner
};

class ToneControl : public testing::TestWithParam<ToneControlCase>
{
};

// The steady-state level of a sine after the tone control, in dB.
double toneResponse (float control, double frequency, double rate)
{
    DoubleFilter filter;
    filter.prepare (1, rate);

    const auto length = static_cast<size_t> (rate / 2);
    auto signal = sine (frequency, rate, length);
    const auto in = rms (signal.data() + length / 2, length / 2);
    std::vector<float> controls (4096, control);

    for (size_t start = 0; start < length; start += 512)
        filter.process (signal.data() + start, static_cast<unsigned> (std::min<size_t> (512, length - start)), 0, DoubleFilterParameters{ controls.data() });

    return decibels (rms (signal.data() + length / 2, length / 2) / in);
}

TEST_P (ToneControl, PutsTheCornerWhereTheControlSays)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto cutoff = c.highPass ? DoubleFilter::highPassCutoff (c.control, rate) : DoubleFilter::lowPassCutoff (c.control, rate);
    EXPECT_NEAR (cutoff, c.cornerHz, c.cornerHz * 1.0e-3);

    // A maximally flat corner is 3 dB down; two octaves into the stop band at least 22 dB,
    // and an octave into the pass band nearly nothing.
    EXPECT_NEAR (toneResponse (c.control, c.cornerHz, rate), -3.01, 0.2);
    const auto stopBand = c.highPass ? c.cornerHz / 4.0 : c.cornerHz * 4.0;
    const auto passBand = c.highPass ? c.cornerHz * 2.0 : c.cornerHz / 2.0;
    EXPECT_LT (toneResponse (c.control, stopBand, rate), -22.0);
    EXPECT_GT (toneResponse (c.control, passBand, rate), -1.0);
}

INSTANTIATE_TEST_SUITE_P (Controls, ToneControl, testing::Values (ToneControlCase{ 0.0f, 73.8, false }, ToneControlCase{ 0.25f, 1388.9, false }, ToneControlCase{ 0.75f, 497.3, true }, ToneControlCase{ 1.0f, 9354.0, true }));

TEST (ToneControl, TheMiddleLeavesTheSpectrumOpen)
{
    constexpr double rate = 48000.0;
    EXPECT_NEAR (DoubleFilter::highPassCutoff (0.5f, rate), 26.4, 0.05);
    EXPECT_FLOAT_EQ (DoubleFilter::lowPassCutoff (0.5f, rate), static_cast<float> (rate) / 2.1f);

    for (const auto frequency : { 200.0, 1000.0, 5000.0 })
        EXPECT_NEAR (toneResponse (0.5f, frequency, rate), 0.0, 0.1) << frequency;
}

TEST (ToneControl, CutoffsStayWithin20HzAndTheSampleRateOver21)
{
    for (const auto rate : { 22050.0, 44100.0, 192000.0 })
    {
        EXPECT_EQ (DoubleFilter::highPassCutoff (0.0f, rate), 20.0f);
        EXPECT_EQ (DoubleFilter::lowPassCutoff (1.0f, rate), static_cast<float> (rate) / 2.1f);
    }
}

// Noise through the tone control in blocks of blockSize, the control given per sample.
std::vector<float> toneOverBlocks (const std::vector<float>& controls, size_t blockSize, double rate = 48000.0)
{
    DoubleFilter filter;
    filter.prepare (1, rate);
    auto signal = TestSignals::noise (controls.size(), 7);

    for (size_t start = 0; start < signal.size(); start += blockSize)
        filter.process (signal.data() + start, static_cast<unsigned> (std::min (blockSize, signal.size() - start)), 0, DoubleFilterParameters{ controls.data() + start });

    return signal;
}

// How two renders of the tone control differ: the largest difference and the largest step of
// the difference from one sample to the next. The sections that follow a moving control and
// the resting ones round differently, so a difference drifts in slowly (the single-precision
// direct form is the coarser: its 20 Hz high-pass alone strays by this much); a step in it
// would be a click where one hands over to the other.
struct ToneDifference
{
    float largest = 0.0f, largestStep = 0.0f;
};

ToneDifference differenceOf (const std::vector<float>& a, const std::vector<float>& b)
{
    ToneDifference d;
    float previous = 0.0f;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto difference = b[i] - a[i];
        d.largest = std::max (d.largest, std::abs (difference));
        d.largestStep = std::max (d.largestStep, std::abs (difference - previous));
        previous = difference;
    }

    return d;
}

// Against noise at full scale: drift below -54 dB, and no step above -86 dB.
constexpr float largestDrift = 2.0e-3f, largestStep = 5.0e-5f;

TEST (ToneControl, ATouchOfTheControlLeavesTheToneAsItWas)
{
    // At rest, then moved by the least step a float allows for one sample, and back: the
    // sections that follow a moving control take over from the resting ones, and hand back
    // to them, where those left off.
    constexpr size_t length = 8192, blockSize = 512;
    const std::vector<float> still (length, 0.3f);
    auto touched = still;
    touched[3 * blockSize + 100] = std::nextafter (0.3f, 1.0f);

    const auto d = differenceOf (toneOverBlocks (still, blockSize), toneOverBlocks (touched, blockSize));
    std::cout << "[ measured ] largest difference " << d.largest << ", largest step " << d.largestStep << "\n";
    EXPECT_LT (d.largest, largestDrift);
    EXPECT_LT (d.largestStep, largestStep);
}

TEST (ToneControl, AMovingControlIsFollowedAlikeAtAnyBlockSize)
{
    // Steps between an open and a closed tone, then a slow sweep: what comes out does not
    // depend on how the samples are split into calls, beyond where the two kinds of section
    // round differently.
    constexpr size_t length = 24000;
    std::vector<float> controls (length);

    for (size_t i = 0; i < length; ++i)
        controls[i] = i < 6000 ? 0.5f : i < 12000 ? 0.1f
                                    : i < 15000   ? 0.9f
                                                  : 0.5f + 0.4f * static_cast<float> (std::sin (static_cast<double> (i) * 0.001));

    const auto reference = toneOverBlocks (controls, 512);

    for (const size_t blockSize : { 1, 37, 64, 4096 })
    {
        const auto d = differenceOf (reference, toneOverBlocks (controls, blockSize));
        std::cout << "[ measured ] blocks of " << blockSize << ": largest difference " << d.largest << ", largest step " << d.largestStep << "\n";
        EXPECT_LT (d.largest, largestDrift) << "blocks of " << blockSize;
        EXPECT_LT (d.largestStep, largestStep) << "blocks of " << blockSize;
    }
}

//==============================================================================
// One block of a stereo part through the whole chain, with the tone control left out.
struct ChainFixture : public testing::Test
{
    static constexpr unsigned blockSize = 512;

    void SetUp() override
    {
        chain.prepare (2, 48000.0);
        parameters.volume = valueOf (0.0f);
        parameters.pan = valueOf (0.0f);
        parameters.delay = valueOf (0.0f);
        parameters.amplitude = valueOf (1.0f);
    }

    // Feeds a constant 1 to both channels for a few blocks and returns the last block.
    std::array<std::vector<float>, 2> steadyBlock()
    {
        std::array<std::vector<float>, 2> out;

        for (int block = 0; block < 4; ++block)
        {
            for (unsigned channel = 0; channel < 2; ++channel)
            {
                out[channel].assign (blockSize, 1.0f);
                chain.process (out[channel].data(), blockSize, channel, parameters);
            }
        }

        return out;
    }

    VoicePostProcess chain;
    VoicePostProcessParameters parameters;
};

struct PanCase
{
    float pan;
    float left;
    float right;
};

class PanLaw : public ChainFixture, public testing::WithParamInterface<PanCase>
{
};

TEST_P (PanLaw, IsALinearBalanceAsAValueAndAsABuffer)
{
    const auto& c = GetParam();
    parameters.pan = valueOf (c.pan);
    auto out = steadyBlock();
    EXPECT_NEAR (out[0].back(), c.left, 1.0e-6f);
    EXPECT_NEAR (out[1].back(), c.right, 1.0e-6f);

    std::vector<float> pans (blockSize, c.pan), volumes (blockSize, 0.0f);
    parameters.pan = bufferOf (pans);
    parameters.volume = bufferOf (volumes);
    out = steadyBlock();
    EXPECT_NEAR (out[0].back(), c.left, 1.0e-6f);
    EXPECT_NEAR (out[1].back(), c.right, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Positions, PanLaw, testing::Values (PanCase{ 0.0f, 1.0f, 1.0f }, PanCase{ 1.0f, 0.0f, 1.0f }, PanCase{ -0.5f, 1.0f, 0.5f }, PanCase{ -1.0f, 1.0f, 0.0f }, PanCase{ 2.0f, 0.0f, 1.0f }));

TEST_F (ChainFixture, APanBufferThatMovesLaterIsAppliedSampleBySample)
{
    std::vector<float> pans (blockSize, 0.0f), volumes (blockSize, 0.0f);

    for (unsigned i = blockSize / 2; i < blockSize; ++i)
        pans[i] = static_cast<float> (i - blockSize / 2) / static_cast<float> (blockSize / 2);

    parameters.pan = bufferOf (pans);
    parameters.volume = bufferOf (volumes);
    const auto out = steadyBlock();

    for (unsigned i = 0; i < blockSize; ++i)
    {
        ASSERT_NEAR (out[0][i], 1.0f - pans[i], 1.0e-6f) << i;
        ASSERT_NEAR (out[1][i], 1.0f, 1.0e-6f) << i;
    }
}

// The settings hand over whichever of pan and volume holds still as one value: the other,
// given as a buffer, is still followed sample by sample.
TEST_F (ChainFixture, AMovingPanOrVolumeIsFollowedBesideTheOtherAsOneValue)
{
    std::vector<float> moving (blockSize);

    for (unsigned i = 0; i < blockSize; ++i)
        moving[i] = static_cast<float> (i) / static_cast<float> (blockSize);

    parameters.pan = bufferOf (moving);
    parameters.volume = valueOf (-6.0206f);
    auto out = steadyBlock();

    for (unsigned i = 0; i < blockSize; ++i)
    {
        ASSERT_NEAR (out[0][i], 0.5f * (1.0f - moving[i]), 1.0e-4f) << i;
        ASSERT_NEAR (out[1][i], 0.5f, 1.0e-4f) << i;
    }

    std::vector<float> volumes (blockSize);

    for (unsigned i = 0; i < blockSize; ++i)
        volumes[i] = 20.0f * moving[i];

    parameters.pan = valueOf (-0.5f);
    parameters.volume = bufferOf (volumes);
    out = steadyBlock();

    for (unsigned i = 0; i < blockSize; ++i)
    {
        const auto level = std::pow (10.0f, moving[i]);
        ASSERT_NEAR (out[0][i], level, 1.0e-4f * level) << i;
        ASSERT_NEAR (out[1][i], 0.5f * level, 1.0e-4f * level) << i;
    }
}

TEST_F (ChainFixture, VolumeIsInDecibels)
{
    parameters.volume = valueOf (-6.0206f);
    EXPECT_NEAR (steadyBlock()[1].back(), 0.5f, 1.0e-4f);

    std::vector<float> volumes (blockSize, 20.0f), pans (blockSize, 0.0f);
    parameters.volume = bufferOf (volumes);
    parameters.pan = bufferOf (pans);
    EXPECT_NEAR (steadyBlock()[0].back(), 10.0f, 1.0e-4f);
}

TEST_F (ChainFixture, AConstantAmplitudeActsTwice)
{
    parameters.amplitude = valueOf (0.5f);
    const auto out = steadyBlock();
    EXPECT_NEAR (out[0].back(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (out[1].back(), 0.25f, 1.0e-6f);
}

TEST_F (ChainFixture, AMovingAmplitudeActsOnEntryToTheDelayAndAgainOnExit)
{
    std::vector<float> amplitudes (blockSize);

    for (unsigned i = 0; i < blockSize; ++i)
        amplitudes[i] = static_cast<float> (i + 1) / blockSize;

    parameters.amplitude = bufferOf (amplitudes);

    std::vector<float> first (blockSize, 0.0f), second (blockSize, 0.0f);
    constexpr unsigned impulseAt = 450;
    first[impulseAt] = 1.0f;
    chain.process (first.data(), blockSize, 0, parameters);
    chain.process (second.data(), blockSize, 0, parameters);

    // The impulse leaves the 129-sample delay in the second block.
    const auto exitAt = impulseAt + DelayLine::shortestDelay - blockSize;
    EXPECT_NEAR (second[exitAt], amplitudes[impulseAt] * amplitudes[exitAt], 1.0e-6f);
}

TEST_F (ChainFixture, TheWholeChainDelaysBy129SamplesAtZeroMilliseconds)
{
    std::vector<float> controls (blockSize, 0.5f);
    parameters.filter.control = controls.data();

    std::vector<float> signal (2048, 0.0f);
    signal[100] = 1.0f;

    for (size_t start = 0; start < signal.size(); start += blockSize)
        chain.process (signal.data() + start, blockSize, 0, parameters);

    // The open tone control barely smears the impulse.
    EXPECT_EQ (positionOfLargest (signal), 100 + DelayLine::shortestDelay);
    EXPECT_GT (signal[100 + DelayLine::shortestDelay], 0.85f);
}

TEST_F (ChainFixture, ProcessingAllocatesNothing)
{
    std::vector<float> controls (blockSize, 0.3f), pans (blockSize, 0.2f), volumes (blockSize, -3.0f), delays (blockSize, 12.0f);
    parameters.filter.control = controls.data();
    parameters.pan = bufferOf (pans);
    parameters.volume = bufferOf (volumes);
    parameters.delay = bufferOf (delays);
    std::vector<float> signal (blockSize, 0.25f);

    ScopedAllocationCounter counter;

    for (unsigned channel = 0; channel < 2; ++channel)
        chain.process (signal.data(), blockSize, channel, parameters);

    EXPECT_EQ (counter.getCount(), 0);
}
} // namespace

TEST (VoicePostProcess, ChainsRunInTwoHalvesOnSharedStreamsGiveExactlyTheirProcessOutput)
{
    // Five parts on two channels, as the shifter runs them: every part's tone control queued
    // on one set of streams, then the rest of each chain. One part has no tone control, one
    // a moving delay; the tone controls change between blocks.
    constexpr int numParts = 5;
    const unsigned lengths[] = { 512, 1, 64, 300, 37 };
    std::vector<std::unique_ptr<VoicePostProcess>> expectedChains, queuedChains;

    for (auto* chains : { &expectedChains, &queuedChains })
    {
        for (int part = 0; part < numParts; ++part)
        {
            chains->push_back (std::make_unique<VoicePostProcess>());
            chains->back()->prepare (2, 48000.0);
        }
    }

    std::vector<std::vector<float>> controls (numParts, std::vector<float> (512));
    std::vector<float> movingDelay (512), pans (512, -0.4f);

    for (size_t i = 0; i < movingDelay.size(); ++i)
        movingDelay[i] = 3.0f + 0.01f * static_cast<float> (i);

    BiquadStreams streams;
    unsigned seed = 70;

    for (size_t block = 0; block < std::size (lengths); ++block)
    {
        const auto n = lengths[block];
        std::vector<VoicePostProcessParameters> parameters (numParts);

        for (int part = 0; part < numParts; ++part)
        {
            auto& p = parameters[static_cast<size_t> (part)];
            std::fill (controls[static_cast<size_t> (part)].begin(), controls[static_cast<size_t> (part)].end(), 0.1f + 0.2f * static_cast<float> (part) + 0.03f * static_cast<float> (block));
            p.filter.control = part == 2 ? nullptr : controls[static_cast<size_t> (part)].data();
            p.volume = valueOf (-2.0f * static_cast<float> (part));
            p.pan = part == 1 ? bufferOf (pans) : valueOf (0.3f);
            p.delay = part == 3 ? bufferOf (movingDelay) : valueOf (static_cast<float> (part));
        }

        for (unsigned channel = 0; channel < 2; ++channel)
        {
            std::vector<std::vector<float>> expected, queued;

            for (int part = 0; part < numParts; ++part)
            {
                expected.push_back (TestSignals::noise (n, ++seed));
                queued.push_back (expected.back());
                expectedChains[static_cast<size_t> (part)]->process (expected.back().data(), n, channel, parameters[static_cast<size_t> (part)]);
                queuedChains[static_cast<size_t> (part)]->beginProcess (streams, queued.back().data(), n, channel, parameters[static_cast<size_t> (part)]);
            }

            streams.filter();

            for (int part = 0; part < numParts; ++part)
            {
                queuedChains[static_cast<size_t> (part)]->finishProcess (queued[static_cast<size_t> (part)].data(), n, channel, parameters[static_cast<size_t> (part)]);
                ASSERT_TRUE (TestSignals::sameBits (queued[static_cast<size_t> (part)], expected[static_cast<size_t> (part)])) << "part " << part << ", block " << block << ", channel " << channel;
            }
        }
    }
}

TEST (BalancedFoldDown, APartKeepsItsLevelWhereverItIsPanned)
{
    // Two different sides, as the stereo setting makes them, balanced by pan: the fold-down
    // is the mean of the unbalanced sides weighted by the balance gains.
    constexpr unsigned n = 64;
    std::vector<float> left (n), right (n);

    for (unsigned i = 0; i < n; ++i)
    {
        left[i] = std::sin (0.1f * static_cast<float> (i));
        right[i] = std::sin (0.1f * static_cast<float> (i) + 0.5f);
    }

    for (const auto pan : { -1.0f, -0.4f, 0.0f, 0.4f, 1.0f })
    {
        const auto gainLeft = panGainForChannel (pan, 0);
        const auto gainRight = panGainForChannel (pan, 1);
        std::vector<float> balancedLeft (n), balancedRight (n), panBuffer (n, pan), volumeBuffer (n, 0.0f);

        for (unsigned i = 0; i < n; ++i)
        {
            balancedLeft[i] = gainLeft * left[i];
            balancedRight[i] = gainRight * right[i];
        }

        // The pan as one value and as a buffer that moves within the block.
        VoicePostProcessParameters steady;
        steady.pan = ValueOrBuffer{ pan, nullptr, false };
        VoicePostProcessParameters moving;
        panBuffer[n - 1] = pan > 0.0f ? pan - 0.1f : pan + 0.1f;
        moving.pan = ValueOrBuffer{ 0.0f, panBuffer.data(), true };
        moving.volume = ValueOrBuffer{ 0.0f, volumeBuffer.data(), true };

        std::vector<float> sum (n, 0.25f), movingSum (n, 0.0f);
        addBalancedFoldDown (balancedLeft.data(), balancedRight.data(), steady, sum.data(), n);
        addBalancedFoldDown (balancedLeft.data(), balancedRight.data(), moving, movingSum.data(), n);

        for (unsigned i = 0; i < n; ++i)
        {
            const auto expected = (gainLeft * left[i] + gainRight * right[i]) / (gainLeft + gainRight);
            EXPECT_NEAR (sum[i], 0.25f + expected, 1.0e-6f) << "pan " << pan << ", sample " << i;

            if (i < n - 1)
            {
                EXPECT_NEAR (movingSum[i], expected, 1.0e-6f) << "moving pan " << pan << ", sample " << i;
            }
        }

        if (pan == 0.0f)
        {
            EXPECT_NEAR (sum[3], 0.25f + 0.5f * (left[3] + right[3]), 1.0e-6f) << "a centred part folds to the mean of its sides";
        }
    }
}
