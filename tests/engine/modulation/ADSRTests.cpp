/*
 * Checks VarnokDSP::ADSR by rendering per-sample gate, velocity and note-start buffers and
 * comparing levels with expected times and shapes. Helpers build a held note, set stage times
 * through .value, render in 256-sample blocks and take square roots, since the output is the
 * square of the level. Parametrised cases check a linear attack, a decay towards sustain ×
 * velocity with the decay time as its time constant, and a linear release. Further tests cover the
 * 128-sample fade before a restart, legato, chokes, velocity changes, retrigger, reset, per-sample
 * attack times, and identical output at any block size.
 */
#include "engine/modulation/ADSR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// 256 samples per block, so state has to carry across block boundaries.
constexpr unsigned renderBlock = 256;

// Three per-sample buffers of the same length, passed to render side by side.
struct EnvelopeInput
{
    std::vector<float> gate;
    std::vector<float> velocity;
    std::vector<float> noteStarts;
};

// The gate is 1 on [gateOnFrom, min(gateOffAt, total)), velocity is constant, and one note start
// is marked at gateOnFrom, which must be below total. For example, (1000, 10, 1000, 1) holds the
// gate from 10 to 999.
EnvelopeInput noteHeldFor (size_t total, size_t gateOnFrom, size_t gateOffAt, float velocityGain)
{
    EnvelopeInput input{ std::vector<float> (total, 0.0f), std::vector<float> (total, velocityGain), std::vector<float> (total, 0.0f) };
    std::fill (input.gate.begin() + static_cast<long> (gateOnFrom), input.gate.begin() + static_cast<long> (std::min (gateOffAt, total)), 1.0f);
    input.noteStarts[gateOnFrom] = 1.0f;
    return input;
}

// Sets only the four .value fields; buffer use stays as the ADSRParameters defaults leave it.
VarnokDSP::ADSRParameters times (float attackMs, float decayMs, float sustain, float releaseMs)
{
    VarnokDSP::ADSRParameters p;
    p.attackMs.value = attackMs;
    p.decayMs.value = decayMs;
    p.sustain.value = sustain;
    p.releaseMs.value = releaseMs;
    return p;
}

// The envelope before squaring, rendered in blocks so that state crosses block boundaries.
std::vector<float> renderLevels (VarnokDSP::ADSR& adsr, const EnvelopeInput& input, const VarnokDSP::ADSRParameters& p)
{
    std::vector<float> out (input.gate.size());

    for (size_t start = 0; start < out.size(); start += renderBlock)
    {
        // The last block may be short: 1100 samples render as four blocks of 256 and one of 76.
        const auto n = static_cast<unsigned> (std::min<size_t> (renderBlock, out.size() - start));
        adsr.render (out.data() + start, n, input.gate.data() + start, input.velocity.data() + start, input.noteStarts.data() + start, p);
    }

    for (auto& sample : out)
        sample = std::sqrt (sample);

    return out;
}

// Returns -1 when no sample from the given index on reaches the threshold.
long firstIndexAtOrAbove (const std::vector<float>& levels, size_t from, float threshold)
{
    for (auto i = from; i < levels.size(); ++i)
        if (levels[i] >= threshold)
            return static_cast<long> (i);

    return -1;
}

long firstIndexAtOrBelow (const std::vector<float>& levels, size_t from, float threshold)
{
    for (auto i = from; i < levels.size(); ++i)
        if (levels[i] <= threshold)
            return static_cast<long> (i);

    return -1;
}

// Rounds to whole samples: 10 ms at 44.1 kHz is 441, and 2.5 ms is 110.25, which rounds to 110.
long samplesFor (double ms, double sampleRate)
{
    return std::lround (ms * sampleRate / 1000.0);
}

// A straight line summed in single precision over many samples may land a sample or two late.
long countTolerance (long samples)
{
    // 4800 samples allow 1 sample of slack, and 12000 samples (250 ms at 48 kHz) allow 3.
    return 1 + samples / 5000;
}

struct StageCase
{
    double sampleRate;
    float attackMs, decayMs, sustain, releaseMs, velocity;
};

class ADSRStages : public ::testing::TestWithParam<StageCase>
{
};
} // namespace

TEST_P (ADSRStages, StagesTakeTheirTimesAndReachTheirLevels)
{
    const auto c = GetParam();
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, c.sampleRate);

    const auto attackSamples = samplesFor (c.attackMs, c.sampleRate);
    const auto decaySamples = samplesFor (c.decayMs, c.sampleRate);
    const auto releaseSamples = samplesFor (c.releaseMs, c.sampleRate);
    const size_t noteOn = 100;
    // Holding the gate for twelve decay times leaves e^-12 (about 6e-6) of the decay, well inside
    // the 1e-4 sustain check. The run adds the release and 1000 silent samples.
    const auto gateOff = noteOn + static_cast<size_t> (attackSamples + 12 * decaySamples);
    const auto total = gateOff + static_cast<size_t> (releaseSamples) + 1000;
    const auto levels = renderLevels (adsr, noteHeldFor (total, noteOn, gateOff, c.velocity), times (c.attackMs, c.decayMs, c.sustain, c.releaseMs));

    // Silence before the note; the attack is a straight line from 0 to the velocity gain.
    EXPECT_EQ (levels[noteOn - 1], 0.0f);
    // The note's first sample is still 0, so the attack starts from silence.
    EXPECT_EQ (levels[noteOn], 0.0f);
    // Integer halving: with 441 attack samples the check falls at 220, where the level is velocity
    // × 220/441.
    EXPECT_NEAR (levels[noteOn + static_cast<size_t> (attackSamples / 2)], c.velocity * static_cast<float> (attackSamples / 2) / static_cast<float> (attackSamples), 1.0e-3f);
    // The peak is the first sample within 1e-5 of the velocity gain.
    const auto peak = firstIndexAtOrAbove (levels, noteOn, c.velocity - 1.0e-5f);
    EXPECT_NEAR (peak - static_cast<long> (noteOn), attackSamples, countTolerance (attackSamples));

    // The decay falls towards sustain x velocity with a time constant of the decay time.
    const auto target = c.sustain * c.velocity;
    const auto oneTimeConstant = levels[static_cast<size_t> (peak + decaySamples)];
    // After one time constant the remaining distance to the target is e^-1, about 0.368 of the
    // starting distance.
    EXPECT_NEAR ((oneTimeConstant - target) / (c.velocity - target), std::exp (-1.0f), 0.01f);
    EXPECT_NEAR (levels[gateOff - 1], target, 1.0e-4f);
    // The decay approaches the target from above and never dips below it.
    EXPECT_GE (*std::min_element (levels.begin() + peak, levels.begin() + static_cast<long> (gateOff)), target);

    // The release falls in a straight line from the level at the gate's fall to 0.
    EXPECT_NEAR (levels[gateOff + static_cast<size_t> (releaseSamples / 2)], levels[gateOff] * 0.5f, 2.0e-3f);
    // The first sample to reach 0 after the gate falls marks the end of the release.
    const auto silent = firstIndexAtOrBelow (levels, gateOff, 0.0f);
    EXPECT_NEAR (silent - static_cast<long> (gateOff), releaseSamples, countTolerance (releaseSamples));
    EXPECT_TRUE (std::all_of (levels.begin() + silent, levels.end(), [] (float v)
                              { return v == 0.0f; }));
}

// Two rates, short and long stages, sustains from 0.25 to 0.7, and velocities below 1.
INSTANTIATE_TEST_SUITE_P (AtBothRates,
                          ADSRStages,
                          ::testing::Values (StageCase{ 44100.0, 10.0f, 50.0f, 0.5f, 100.0f, 1.0f },
                                             StageCase{ 48000.0, 10.0f, 50.0f, 0.5f, 100.0f, 1.0f },
                                             StageCase{ 44100.0, 2.5f, 20.0f, 0.25f, 30.0f, 0.8f },
                                             StageCase{ 48000.0, 40.0f, 5.0f, 0.7f, 250.0f, 0.6f }));

TEST (ADSR, OutputIsTheSquareOfTheLevel)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    const auto input = noteHeldFor (600, 0, 600, 1.0f);
    std::vector<float> out (600);
    adsr.render (out.data(), 600, input.gate.data(), input.velocity.data(), input.noteStarts.data(), times (10.0f, 50.0f, 0.5f, 100.0f));

    // 10 ms at 48 kHz is 480 samples: a quarter of the way up the level is 0.25, the output 0.0625.
    EXPECT_NEAR (out[120], 0.0625f, 1.0e-4f);
}

TEST (ADSR, AFadeHandsASilentSlotStraightToTheAttack)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    adsr.legatoAttack = false;
    // legatoAttack off, a note at sample 10, a 1 ms attack and full sustain.
    const auto levels = renderLevels (adsr, noteHeldFor (1000, 10, 1000, 1.0f), times (1.0f, 50.0f, 1.0f, 100.0f));

    // The fade finds level 0 at once; the attack starts with the next sample (48 samples per ms).
    EXPECT_EQ (levels[10], 0.0f);
    EXPECT_EQ (levels[11], 0.0f);
    // A 1 ms attack at 48 kHz rises by 1/48 each sample.
    EXPECT_NEAR (levels[12], 1.0f / 48.0f, 1.0e-5f);
    EXPECT_NEAR (levels[11 + 48], 1.0f, 1.0e-5f);
}

TEST (ADSR, ANewNoteOnASoundingSlotFadesByVelocityOver128SamplesFirst)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    adsr.legatoAttack = false;
    // The gate falls at 1000 and rises again at 1001 with no note start marked. The 1000 ms
    // release barely moves the level in that one sample.
    auto input = noteHeldFor (2000, 0, 1000, 1.0f);
    std::fill (input.gate.begin() + 1001, input.gate.end(), 1.0f); // off for one sample, then on again
    const auto levels = renderLevels (adsr, input, times (1.0f, 50.0f, 1.0f, 1000.0f));

    ASSERT_NEAR (levels[1001], 1.0f, 1.0e-3f);
    // From level 1 the fade drops by 1/128 each sample.
    EXPECT_NEAR (levels[1002] - levels[1001], -1.0f / 128.0f, 1.0e-5f);
    const auto empty = firstIndexAtOrBelow (levels, 1001, 0.0f);
    EXPECT_NEAR (empty - 1001, 128, 1);
    EXPECT_GT (levels[static_cast<size_t> (empty) + 10], 0.0f); // and attacks again from 0
}

TEST (ADSR, LegatoKeepsFollowingSustainTimesTheCurrentVelocity)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    auto input = noteHeldFor (8000, 0, 8000, 1.0f);
    std::fill (input.velocity.begin() + 4000, input.velocity.end(), 0.5f);
    // Velocity halves at sample 4000, and the level moves from 0.8 × 1 to 0.8 × 0.5.
    const auto levels = renderLevels (adsr, input, times (1.0f, 5.0f, 0.8f, 100.0f));

    EXPECT_NEAR (levels[3999], 0.8f, 1.0e-4f);
    EXPECT_NEAR (levels[7999], 0.4f, 1.0e-4f);
}

TEST (ADSR, AGateFallDuringAChokeDoesNotStartARelease)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    const auto params = times (1.0f, 50.0f, 1.0f, 2000.0f);
    auto input = noteHeldFor (1000, 0, 1000, 1.0f);
    auto levels = renderLevels (adsr, input, params);
    ASSERT_NEAR (levels.back(), 1.0f, 1.0e-5f);

    // The stage is forced to choke directly, then a gate fall is fed at the first sample.
    adsr.stage = VarnokDSP::ADSR::choke;
    std::fill (input.gate.begin(), input.gate.end(), 0.0f);
    std::fill (input.noteStarts.begin(), input.noteStarts.end(), 0.0f);
    // A 2000 ms release would take 96000 samples.
    levels = renderLevels (adsr, input, params);

    // 128 samples to silence, not the 2 s release.
    EXPECT_NEAR (static_cast<double> (firstIndexAtOrBelow (levels, 0, 0.0f)), 128.0, 1.0);
}

TEST (ADSR, FullSustainAtFullVelocityHoldsOne)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 44100.0);
    const auto input = noteHeldFor (4000, 0, 4000, 1.0f);
    std::vector<float> out (4000);
    // At 44.1 kHz the 5 ms attack takes about 221 samples. With sustain 1 the decay has nowhere to
    // go, so from sample 300 the output is exactly 1.
    adsr.render (out.data(), 4000, input.gate.data(), input.velocity.data(), input.noteStarts.data(), times (5.0f, 10.0f, 1.0f, 100.0f));

    EXPECT_TRUE (std::all_of (out.begin() + 300, out.end(), [] (float v)
                              { return v == 1.0f; }));
}

TEST (ADSR, AVelocityFallingBelowTheAttackLevelHandsOverToTheDecay)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    auto input = noteHeldFor (6000, 0, 6000, 1.0f);
    std::fill (input.velocity.begin() + 200, input.velocity.end(), 0.2f); // mid-attack, level near 0.42
    // At sample 199 the 10 ms attack stands near 200/480. A velocity of 0.2 below that level moves
    // the envelope into decay towards 0.5 × 0.2.
    const auto levels = renderLevels (adsr, input, times (10.0f, 5.0f, 0.5f, 100.0f));

    EXPECT_LT (levels[300], levels[199]);
    EXPECT_NEAR (levels.back(), 0.5f * 0.2f, 1.0e-4f);
    EXPECT_EQ (adsr.stage, VarnokDSP::ADSR::decaySustain);
}

TEST (ADSR, AFadeWithZeroVelocityStillEndsAndTheNoteFollowsALaterVelocity)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    adsr.legatoAttack = false;
    auto input = noteHeldFor (2000, 0, 1000, 1.0f);
    std::fill (input.gate.begin() + 1001, input.gate.end(), 1.0f);
    // Velocity is 0 for the first 99 samples after the gate comes back on, yet the note still ends
    // at sustain 1 × velocity 1.
    std::fill (input.velocity.begin() + 1001, input.velocity.begin() + 1100, 0.0f);
    const auto levels = renderLevels (adsr, input, times (1.0f, 5.0f, 1.0f, 1000.0f));

    EXPECT_NEAR (levels.back(), 1.0f, 1.0e-4f);
}

TEST (ADSR, AGateRiseRightAfterAFallAtLevelZeroStartsTheNote)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    adsr.legatoAttack = false;
    auto input = noteHeldFor (1000, 0, 1, 1.0f); // on for one sample while silent
    // The gate is off at samples 1 and 2 and on again from 3, while the level is still at or near
    // 0. That rise alone has to start the note.
    std::fill (input.gate.begin() + 3, input.gate.end(), 1.0f);
    const auto levels = renderLevels (adsr, input, times (1.0f, 5.0f, 1.0f, 100.0f));

    EXPECT_NEAR (levels.back(), 1.0f, 1.0e-4f);
}

TEST (ADSR, RetriggerOnNoteStartRestartsWithoutAGateRise)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    adsr.legatoAttack = false;
    adsr.retriggerOnNoteStart = true;
    auto input = noteHeldFor (2000, 0, 2000, 1.0f);
    // A second note start at 1000 with the gate held throughout; retriggering begins the
    // 128-sample fade from level 1.
    input.noteStarts[1000] = 1.0f;
    const auto levels = renderLevels (adsr, input, times (1.0f, 5.0f, 1.0f, 100.0f));

    EXPECT_NEAR (levels[1000], 1.0f, 1.0e-4f);
    EXPECT_NEAR (levels[1001] - levels[1000], -1.0f / 128.0f, 1.0e-5f);
}

TEST (ADSR, AResetReturnsToSilence)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    const auto input = noteHeldFor (500, 0, 500, 1.0f);
    renderLevels (adsr, input, times (1.0f, 5.0f, 1.0f, 100.0f));
    // Reset after a held note leaves level 0 in the release stage.
    adsr.reset();

    EXPECT_EQ (adsr.getLevel(), 0.0f);
    EXPECT_EQ (adsr.stage, VarnokDSP::ADSR::release);
}

TEST (ADSR, TheAttackTimeIsTakenOverOnlyBetweenNotesUnlessReadPerSample)
{
    VarnokDSP::ADSR adsr;
    adsr.prepare (1, 48000.0);
    const auto input = noteHeldFor (2000, 0, 2000, 1.0f);
    std::vector<float> out (2000);

    // A new attack time during the attack does not bend the running attack (10 ms: 480 samples).
    adsr.render (out.data(), 100, input.gate.data(), input.velocity.data(), input.noteStarts.data(), times (10.0f, 50.0f, 1.0f, 100.0f));
    adsr.render (out.data() + 100, 1900, input.gate.data() + 100, input.velocity.data() + 100, input.noteStarts.data() + 100, times (1.0f, 50.0f, 1.0f, 100.0f));
    // Half of a 10 ms attack is 240 samples. A level of 0.5 there shows the 1 ms time given
    // mid-attack was ignored.
    EXPECT_NEAR (std::sqrt (out[240]), 0.5f, 1.0e-4f);

    // Read per sample, the attack follows the buffer: 1 ms (48 samples), then 0.5 ms from sample 24.
    VarnokDSP::ADSR perSample;
    perSample.prepare (1, 48000.0);
    // Both the per-sample flag on the envelope and the buffer flag on attackMs are set.
    perSample.useAttackBuffer = true;
    std::vector<float> attackTimes (2000, 1.0f);
    std::fill (attackTimes.begin() + 24, attackTimes.end(), 0.5f);
    auto p = times (1.0f, 50.0f, 1.0f, 100.0f);
    p.attackMs.buffer = attackTimes.data();
    p.attackMs.useBuffer = true;
    perSample.render (out.data(), 2000, input.gate.data(), input.velocity.data(), input.noteStarts.data(), p);
    EXPECT_NEAR (std::sqrt (out[24]), 0.5f, 1.0e-4f);
    // After 0.5 at sample 24, the remaining half climbs at 1/24 per sample and reaches 1 by sample
    // 36.
    EXPECT_NEAR (std::sqrt (out[36]), 1.0f, 1.0e-4f);
}

namespace
{
struct HeldCase
{
    float sustain;
    float velocity;
    bool timesFromBuffers;
};

class ADSRHeld : public ::testing::TestWithParam<HeldCase>
{
};
} // namespace

// A note held at its sustain renders the same to the last bit whether a block holds one
// sample or thousands, with its times fixed or read from buffers, and the release after it
// starts from the held level.
TEST_P (ADSRHeld, TheSameAtAnyBlockSizeAndTheHoldIsFlat)
{
    const auto c = GetParam();
    constexpr size_t total = 30000;
    constexpr size_t gateOffAt = 24000;
    const auto input = noteHeldFor (total, 100, gateOffAt, c.velocity);
    auto p = times (5.0f, 30.0f, c.sustain, 50.0f);
    // Constant buffers hold the same times as the fixed values, so both ways of reading them are
    // exercised on one held note.
    std::vector<float> attack (total, 5.0f), decay (total, 30.0f), sustain (total, c.sustain), release (total, 50.0f);

    if (c.timesFromBuffers)
    {
        p.attackMs.buffer = attack.data();
        p.decayMs.buffer = decay.data();
        p.sustain.buffer = sustain.data();
        p.releaseMs.buffer = release.data();
        p.attackMs.useBuffer = p.decayMs.useBuffer = p.sustain.useBuffer = p.releaseMs.useBuffer = true;
    }

    const auto renderIn = [&] (size_t blockSize)
    {
        VarnokDSP::ADSR adsr;
        adsr.prepare (1, 48000.0);
        std::vector<float> out (total);

        for (size_t start = 0; start < total; start += blockSize)
        {
            const auto n = static_cast<unsigned> (std::min (blockSize, total - start));
            // Each block gets a copy of the parameters whose buffer pointers are advanced to its
            // own slice. Only times that report reading a buffer are moved.
            auto blockParameters = p;

            for (auto* time : { &blockParameters.attackMs, &blockParameters.decayMs, &blockParameters.sustain, &blockParameters.releaseMs })
                if (time->readsBuffer())
                    time->buffer += start;

            adsr.render (out.data() + start, n, input.gate.data() + start, input.velocity.data() + start, input.noteStarts.data() + start, blockParameters);
        }

        return out;
    };

    // The one-sample render is the reference that the larger blocks must match bit for bit.
    const auto reference = renderIn (1);

    // 7 puts block boundaries at irregular points; 4096 puts several stage changes inside one
    // block.
    for (const size_t blockSize : { 7, 256, 4096 })
    {
        const auto out = renderIn (blockSize);

        for (size_t i = 0; i < total; ++i)
            ASSERT_EQ (out[i], reference[i]) << "block " << blockSize << ", sample " << i;
    }

    // Long before the gate falls the level holds still, and the release starts from it.
    const auto held = reference[gateOffAt - 1];
    // The square root of the held output is sustain × velocity.
    EXPECT_NEAR (std::sqrt (held), c.sustain * c.velocity, 1.0e-3f);

    for (auto i = gateOffAt - 4000; i < gateOffAt; ++i)
        ASSERT_EQ (reference[i], held) << i;

    // On the sample where the gate falls the output still equals the held level, and by 100
    // samples later it has dropped below it.
    EXPECT_EQ (reference[gateOffAt], held);
    EXPECT_LT (reference[gateOffAt + 100], held);

    // A 50 ms release lasts 2400 samples, far fewer than the 6000 after the gate falls.
    EXPECT_EQ (reference.back(), 0.0f);
}

// Full sustain at full velocity, and partial sustains and velocities, each with fixed or buffered
// times.
INSTANTIATE_TEST_SUITE_P (Table, ADSRHeld, ::testing::Values (HeldCase{ 1.0f, 1.0f, false }, HeldCase{ 0.5f, 0.8f, false }, HeldCase{ 0.5f, 0.8f, true }, HeldCase{ 0.25f, 1.0f, true }, HeldCase{ 0.7f, 0.3f, true }));
