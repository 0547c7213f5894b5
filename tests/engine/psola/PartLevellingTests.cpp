#include "engine/psola/GrainLevels.h"
#include "engine/psola/PartLimiter.h"

#include "tests/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::vector<float> tone (size_t length, double period, const std::function<float (size_t)>& amplitude)
{
    std::vector<float> samples (length);

    for (size_t i = 0; i < length; ++i)
        samples[i] = amplitude (i) * static_cast<float> (std::sin (2.0 * pi * static_cast<double> (i) / period));

    return samples;
}

// A train of voiced grains over a source of period sourcePeriod, spaced by outputPeriod, each
// on the mark at or before where it sounds, made one after another in one chain and levelled
// behind the analysis; with each grain, the levels it was given.
struct LevelledGrain
{
    ShifterGrain grain;
    GrainLevels::Level level;
};

std::vector<LevelledGrain> levelledTrain (const std::vector<float>& source, double sourcePeriod, double outputPeriod)
{
    GrainLevels levels;
    levels.prepare (rate);
    levels.reset();
    const ShifterBlock block{ static_cast<int> (source.size()), false, { source.data(), 0, static_cast<int> (source.size()) - 1 }, 0 };
    std::vector<ShifterGrain> grains;

    for (auto c = 4.0 * sourcePeriod; c < static_cast<double> (source.size()) - 4.0 * sourcePeriod; c += outputPeriod)
    {
        ShifterGrain grain;
        grain.serial = grains.size();
        grain.beginsChain = grains.empty();
        grain.followsLast = ! grains.empty();
        grain.voiced = true;
        grain.sourcePeriod = sourcePeriod;
        grain.outputPosition = c;
        grain.outputPeriod = outputPeriod;
        grain.nextOutputPeriod = outputPeriod; // the grain after lies as far on
        grain.sourcePosition = std::floor (c / sourcePeriod) * sourcePeriod + sourcePeriod - grain.risingLength();
        grains.push_back (grain);
    }

    levels.levelMade (grains, 0, block);
    std::vector<LevelledGrain> levelled;

    for (const auto& grain : grains)
        levelled.push_back ({ grain, levels.of (grain) });

    return levelled;
}

struct TrainCase
{
    const char* name;
    double sourcePeriod;
    double outputPeriod;
    float silentUpTo; // share of the source that is silent before the tone
    float lowest;     // the range the settled levels must lie in
    float highest;
};

class GrainLevelsOfATrain : public testing::TestWithParam<TrainCase>
{
};

// Grains that cross at the source's own pitch carry it whole and keep their level; grains an
// octave above a sine read it half a period apart and cancel, and are raised, never past the
// bound; grains below their source leave gaps and are raised to fill them; over silence
// nothing is raised, and every level and guard stays finite.
TEST_P (GrainLevelsOfATrain, SettleWhereTheCrossingOrTheGapsCarryTheSourcesPower)
{
    const auto& c = GetParam();
    constexpr size_t length = 24000;
    const auto onset = static_cast<size_t> (c.silentUpTo * length);
    const auto source = tone (length, c.sourcePeriod, [onset] (size_t i)
                              { return i < onset ? 0.0f : 0.3f; });
    const auto grains = levelledTrain (source, c.sourcePeriod, c.outputPeriod);
    ASSERT_GT (grains.size(), 40u);

    for (const auto& [grain, level] : grains)
    {
        ASSERT_TRUE (std::isfinite (level.peak) && std::isfinite (level.start) && std::isfinite (level.end) && std::isfinite (level.guard)) << c.name;
        EXPECT_GT (level.guard, 0.0f) << c.name;
        EXPECT_LE (level.guard, 1.0f) << c.name;
    }

    // The last third, where the levels have settled on the tone.
    for (auto k = grains.size() * 2 / 3; k < grains.size(); ++k)
    {
        EXPECT_GE (grains[k].level.peak, c.lowest) << c.name << " grain " << k;
        EXPECT_LE (grains[k].level.peak, c.highest) << c.name << " grain " << k;
        // The window's level glides from the grain before's peak level.
        EXPECT_EQ (grains[k].level.start, grains[k - 1].level.peak) << c.name << " grain " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Trains, GrainLevelsOfATrain, testing::Values (TrainCase{ "crossing at unity", 100.0, 100.0, 0.0f, 0.99f, 1.01f }, TrainCase{ "cancelling an octave above", 100.0, 50.0, 0.0f, 1.2f, 2.0f }, TrainCase{ "below its source", 100.0, 250.0, 0.0f, 1.05f, 4.0f }, TrainCase{ "silence", 100.0, 100.0, 1.0f, 1.0f, 1.0f }, TrainCase{ "a step from silence", 100.0, 100.0, 0.5f, 0.99f, 1.01f }));

// A chain's first grain a fourth below its source in real time, made where the voice comes in:
// what it is weighed on lies whole periods earlier, in the rest's breath or the onset's first
// periods, with the offset the grain sheds taken where it reads. It never comes out below the
// level grains that do not overlap carry, unity here; over a voice that already holds, it is
// weighed on the voice and raised to fill its gaps as the grains after it are.
struct FirstGrainCase
{
    const char* name;
    double onsetPeriods; // how many source periods before the grain's mark the voice comes in
    float offset;        // the offset the grain sheds
    float lowest;
    float highest;
};

void PrintTo (const FirstGrainCase& c, std::ostream* out)
{
    *out << c.name;
}

class GrainLevelsOfAChainsFirstGrain : public testing::TestWithParam<FirstGrainCase>
{
};

TEST_P (GrainLevelsOfAChainsFirstGrain, StartsFromTheVoiceNotTheRest)
{
    const auto& c = GetParam();
    constexpr double period = 200.0;
    constexpr size_t length = 6000;
    constexpr double mark = 4000.0;
    const auto onset = mark - c.onsetPeriods * period;
    auto source = tone (length, period, [onset] (size_t i)
                        { return static_cast<double> (i) < onset ? 0.0f : 0.3f * static_cast<float> (std::min ((static_cast<double> (i) - onset) / (3.0 * period), 1.0)); });

    // Breath 60 dB under the voice through the rest.
    for (size_t i = 0; i < length; ++i)
        source[i] += 3.0e-4f * static_cast<float> (std::sin (0.37 * static_cast<double> (i * i % 1013)));

    ShifterGrain grain;
    grain.beginsChain = true;
    grain.voiced = true;
    grain.sourcePeriod = period;
    grain.outputPeriod = period * std::exp2 (5.0 / 12.0);
    grain.nextOutputPeriod = grain.outputPeriod;
    grain.sourcePosition = mark;
    grain.outputPosition = mark + 3.0;
    grain.shedsOffset = true;
    grain.levelOffset = c.offset;
    // What has arrived for the grain: up to its mark.
    const ShifterBlock block{ 512, true, { source.data(), 0, static_cast<int> (mark) }, 0 };
    GrainLevels levels;
    levels.prepare (rate);
    levels.reset();
    levels.levelMade ({ grain }, 0, block);
    const auto peak = levels.of (grain).peak;
    EXPECT_GE (peak, c.lowest) << c.name;
    EXPECT_LE (peak, c.highest) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Onsets,
                          GrainLevelsOfAChainsFirstGrain,
                          testing::Values (FirstGrainCase{ "rest, the voice's offset", 0.5, 0.02f, 1.0f, 4.0f },
                                           FirstGrainCase{ "rest, no offset", 0.5, 0.0f, 1.0f, 4.0f },
                                           FirstGrainCase{ "the onset's first period", 1.5, 0.0f, 1.0f, 4.0f },
                                           FirstGrainCase{ "the onset's second period", 2.5, 0.0f, 1.0f, 4.0f },
                                           FirstGrainCase{ "the voice holding", 10.0, 0.0f, 1.05f, 4.0f }),
                          [] (const auto& info)
                          { return caseNameOf (info.param.name); });

// The limiter over blocks: the source and the part as rendered go in, and the part after its
// delay line (of the shortest delay, 129 samples) comes out held.
struct LimiterRun
{
    static constexpr int block = 256;
    static constexpr int delay = 129;

    std::vector<float> run (const std::vector<float>& source, const std::vector<float>& part)
    {
        PartLimiter limiter (64);
        limiter.prepare (rate, block, 4800);
        limiter.reset();
        ValueOrBuffer shortestDelay;
        const ShifterRestarts noRestarts;
        std::vector<float> out (part.size(), 0.0f);

        for (size_t i = delay; i < part.size(); ++i)
            out[i] = part[i - delay];

        for (size_t start = 0; start + block <= part.size(); start += block)
        {
            limiter.beginBlock();
            limiter.setLevelled (true);
            limiter.clearGrainStarts();
            limiter.addGrainStart (0, period, period);
            const ShifterBlock inBlock{ block, true, { source.data() + start, -static_cast<int> (start), block - 1 }, 0 };
            limiter.followSource (inBlock, soundsAt, noRestarts);
            limiter.weighPeaks (part.data() + start, block, noRestarts);
            limiter.holdPeaks (out.data() + start, block, shortestDelay);
            limiter.age (block);
        }

        return out;
    }

    double period = 100.0;
    // How far behind the source the part sounds.
    int soundsAt = 3;
};

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];

    return std::sqrt (sum / static_cast<double> (to - from));
}

// One peak in a part that otherwise keeps its source's power and peaks, held by the limiter.
std::vector<float> heldPeak (float peakOverCeiling, std::vector<float>& part, double period = 100.0, int soundsAt = 3)
{
    constexpr size_t length = 12800;
    const auto source = tone (length, period, [] (size_t)
                              { return 0.2f; });
    part = source;
    part[6000] = peakOverCeiling * static_cast<float> (GrainLevels::largestPartPeakRatio) * 0.2f;
    LimiterRun limiter;
    limiter.soundsAt = soundsAt;
    return limiter.run (source, part);
}

// A part that keeps its source's power and peaks passes untouched, a peak just under the
// ceiling over the source's recent peak too; a peak over it is brought down, ahead of the
// peak, to the ceiling, and the part away from it is left as it was.
TEST (PartLimiterPeak, ComesDownNearTheCeilingAndLeavesTheRestUntouched)
{
    const auto ceiling = static_cast<float> (GrainLevels::largestPartPeakRatio) * 0.2f;
    const size_t heldAt = 6000 + LimiterRun::delay;

    for (const auto peak : { 0.99f, 1.1f, 1.5f, 3.0f })
    {
        std::vector<float> part;
        const auto out = heldPeak (peak, part);

        for (size_t i = 2000; i + LimiterRun::block < out.size(); ++i)
        {
            // The gain moves within a slope's reach of the peak; the power hold weighs it for
            // a few periods after.
            if (peak < 1.0f || i + 200 < heldAt || i > heldAt + 400)
                EXPECT_EQ (out[i], part[i - LimiterRun::delay]) << peak << " at " << i;
            else
                EXPECT_LE (std::abs (out[i]), std::abs (part[i - LimiterRun::delay])) << peak << " at " << i;
        }

        // Brought down to the ceiling, which stands on the source's peak about the offset it
        // follows: on this tone that offset ripples by a few thousandths of the peak.
        if (peak > 1.0f)
        {
            EXPECT_GT (std::abs (out[heldAt]), 0.98f * ceiling) << peak;
            EXPECT_LT (std::abs (out[heldAt]), 1.01f * ceiling) << peak;
        }
    }
}

// A peak over the ceiling comes out at or under it, however far above it lay: the gain's
// smoothing lifts its dip by a share of the gain's full scale, which a peak far above the
// ceiling would otherwise carry over it. The source's period is a whole number of the pieces
// its offset is followed in, and the part sounds where the source is, so that no silence
// before the tone enters a piece: the offset followed stays at nothing and the ceiling stands
// exactly on the source's peak.
TEST (PartLimiterPeak, IsHeldUnderTheCeilingHoweverFarAboveItLies)
{
    const auto ceiling = static_cast<float> (GrainLevels::largestPartPeakRatio) * 0.2f;

    for (const auto peak : { 1.1f, 1.5f, 3.0f, 10.0f, 12.0f, 100.0f, 1000.0f, 1.0e6f })
    {
        std::vector<float> part;
        const auto out = heldPeak (peak, part, 32.0, 0);
        EXPECT_LE (std::abs (out[6000 + LimiterRun::delay]), ceiling) << peak;
    }
}

// A part that steps far above its source's power is held down to within 2 dB of it within a
// few milliseconds; silence stays silence, with every gain finite.
TEST (PartLimiterHold, HoldsAPartThatStepsAboveItsSourceNearItsPower)
{
    constexpr size_t length = 19200;
    constexpr size_t step = 9600;
    const auto source = tone (length, 100.0, [] (size_t i)
                              { return i < 2400 ? 0.0f : 0.2f; });
    const auto part = tone (length, 100.0, [] (size_t i)
                            { return i < 2400 ? 0.0f : (i < step ? 0.2f : 0.8f); });
    LimiterRun limiter;
    const auto out = limiter.run (source, part);

    for (size_t i = 0; i < 2400 + LimiterRun::delay; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;

    const auto sourceLevel = rms (source, 4800, step);
    EXPECT_NEAR (rms (out, 4800, step), sourceLevel, 1.0e-6);

    // From 10 ms after the step on, in 10 ms windows.
    for (auto from = step + LimiterRun::delay + 480; from + 480 <= length - LimiterRun::block; from += 480)
        EXPECT_LE (rms (out, from, from + 480), 1.3 * sourceLevel) << from;
}

// The limiter driven as its part drives it through a rest: the part sounds, stops (it is reset,
// its delay line with it), rests while only its blocks go by, and is switched on again.
class RestingLimiter
{
public:
    static constexpr int block = 512;

    RestingLimiter()
    {
        limiter.prepare (rate, block, 4800);
        limiter.reset();
    }

    // The part sounds over the source for their length; out is the part after its delay line,
    // which starts silent. The work of each block is kept.
    std::vector<float> sound (const std::vector<float>& source, const std::vector<float>& part)
    {
        std::vector<float> out (part.size(), 0.0f);
        ValueOrBuffer shortestDelay;
        blockWork.clear();

        for (size_t i = LimiterRun::delay; i < part.size(); ++i)
            out[i] = part[i - LimiterRun::delay];

        for (size_t start = 0; start + block <= part.size(); start += block)
        {
            const auto walked = limiter.getSamplesWalked();
            limiter.beginBlock();
            limiter.setLevelled (true);
            limiter.clearGrainStarts();
            limiter.addGrainStart (0, 100.0, 100.0);
            const ShifterRestarts noRestarts;
            const ShifterBlock inBlock{ block, true, { source.data() + start, -static_cast<int> (start), block - 1 }, 0 };
            limiter.followSource (inBlock, 3, noRestarts);
            limiter.weighPeaks (part.data() + start, block, noRestarts);
            limiter.holdPeaks (out.data() + start, block, shortestDelay);
            limiter.age (block);
            blockWork.push_back (limiter.getSamplesWalked() - walked);
        }

        return out;
    }

    // The part stops and rests for the blocks given; the work of the rest is kept.
    void rest (int64_t blocks)
    {
        const auto walked = limiter.getSamplesWalked();
        limiter.reset();

        for (int64_t k = 0; k < blocks; ++k)
        {
            limiter.beginBlock();
            limiter.age (block);
        }

        restWork = limiter.getSamplesWalked() - walked;
    }

    PartLimiter limiter{ 64 };
    std::vector<int64_t> blockWork;
    int64_t restWork = 0;
};

// A line of the source with peaks in the part that the limiter must hold, one in the very first
// block.
void peakedLine (std::vector<float>& source, std::vector<float>& part)
{
    constexpr size_t length = 20 * RestingLimiter::block;
    source = tone (length, 100.0, [] (size_t)
                   { return 0.2f; });
    part = source;

    for (const size_t at : { size_t{ 300 }, size_t{ 4000 }, size_t{ 9001 } })
        part[at] = 2.0f * static_cast<float> (GrainLevels::largestPartPeakRatio) * 0.2f;
}

struct RestCase
{
    const char* name;
    double seconds;
};

void PrintTo (const RestCase& c, std::ostream* os)
{
    *os << c.name;
}

class PartLimiterAfterARest : public testing::TestWithParam<RestCase>
{
};

// However long the part rested, its rest costs one start afresh and the block that switches it
// on walks no more samples than a block of a part that never stopped and a start afresh, and
// the part comes out as one started afresh on the same input.
TEST_P (PartLimiterAfterARest, WeighsNoMoreThanABlockAndSoundsAsAPartStartedAfresh)
{
    std::vector<float> source, part;
    peakedLine (source, part);

    RestingLimiter fresh;
    const auto startWork = fresh.limiter.getSamplesWalked();
    const auto expected = fresh.sound (source, part);
    const auto usualWork = *std::max_element (fresh.blockWork.begin() + 1, fresh.blockWork.end());
    ASSERT_LT (expected[300 + LimiterRun::delay], part[300]) << "the first block's peak is held";

    RestingLimiter rested;
    rested.sound (source, part);
    rested.rest (static_cast<int64_t> (GetParam().seconds * rate) / RestingLimiter::block);
    const auto out = rested.sound (source, part);

    EXPECT_EQ (rested.restWork, startWork);
    EXPECT_LE (rested.blockWork.front(), usualWork + startWork);
    EXPECT_EQ (out, expected);
}

INSTANTIATE_TEST_SUITE_P (Rests, PartLimiterAfterARest, testing::Values (RestCase{ "one block", 512.0 / rate }, RestCase{ "ten seconds", 10.0 }, RestCase{ "twenty minutes", 1200.0 }, RestCase{ "an hour", 3600.0 }), [] (const auto& info)
                          { std::string name = info.param.name; std::replace (name.begin(), name.end(), ' ', '_'); return name; });
} // namespace
