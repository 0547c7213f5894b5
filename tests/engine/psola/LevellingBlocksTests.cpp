#include "engine/psola/LookAheadLimiter.h"
#include "engine/psola/PowerHold.h"

#include "tests/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr int block = 256;

std::vector<float> sine (size_t length, double period, float amplitude)
{
    std::vector<float> samples (length);

    for (size_t i = 0; i < length; ++i)
        samples[i] = amplitude * static_cast<float> (std::sin (2.0 * pi * static_cast<double> (i) / period));

    return samples;
}

// The limiter alone, block by block, over a part given with the ceiling and the hold of each
// of its samples; what comes out is the part after a delay line of the shortest delay, and
// the gain it was given (a channel of ones held as the part is).
struct LimiterOnly
{
    static constexpr int delay = 129;
    // How far around a held sample the gain may move: a slope's reach and the smoothing.
    static constexpr size_t reach = 96 + 16;

    std::vector<float> out, gains;

    LimiterOnly (const std::vector<float>& part, const std::vector<float>& ceilings, const std::vector<float>& holds, double sampleRate = rate, int blockLength = block)
        : out (part.size(), 0.0f)
        , gains (part.size(), 1.0f)
    {
        LookAheadLimiter limiter;
        limiter.prepare (sampleRate, static_cast<size_t> (blockLength), 4800, 0);
        limiter.reset (0);
        const ValueOrBuffer shortestDelay;

        for (size_t i = delay; i < part.size(); ++i)
            out[i] = part[i - delay];

        const auto step = static_cast<size_t> (blockLength);

        for (size_t start = 0; start + step <= part.size(); start += step)
        {
            const auto now = static_cast<int64_t> (start);
            limiter.weigh (now, part.data() + start, ceilings.data() + start, holds.data() + start, blockLength);
            limiter.hold (now, out.data() + start, blockLength, shortestDelay);
            limiter.hold (now, gains.data() + start, blockLength, shortestDelay);
        }
    }

    static std::vector<float> run (const std::vector<float>& part, const std::vector<float>& ceilings, const std::vector<float>& holds)
    {
        return LimiterOnly (part, ceilings, holds).out;
    }
};

// A peak over the ceiling comes out at or under it; the gain falls ahead of it within a
// slope's reach, and is back at one after, the rest of the part untouched.
void expectPeakHeld (float over)
{
    constexpr size_t length = 40 * block;
    constexpr size_t peakAt = 5000;
    constexpr float ceiling = 0.5f;
    const std::vector<float> ceilings (length, ceiling);
    const std::vector<float> holds (length, 1.0f);
    auto part = sine (length, 100.0, 0.3f);
    part[peakAt] = over * ceiling;
    const auto out = LimiterOnly::run (part, ceilings, holds);
    const auto heldAt = peakAt + LimiterOnly::delay;

    EXPECT_LE (std::abs (out[heldAt]), ceiling) << over;
    // Ahead of the peak the gain is already falling.
    EXPECT_LT (std::abs (out[heldAt - 20]), std::abs (part[peakAt - 20])) << over;

    for (size_t i = LimiterOnly::delay; i + block < length; ++i)
    {
        if (i + LimiterOnly::reach < heldAt || i > heldAt + LimiterOnly::reach)
        {
            ASSERT_EQ (out[i], part[i - LimiterOnly::delay]) << over << " at " << i;
        }
        else
        {
            ASSERT_LE (std::abs (out[i]), std::abs (part[i - LimiterOnly::delay])) << over << " at " << i;
        }
    }
}

TEST (LookAheadLimiter, HoldsAPeakUnderItsCeilingAheadOfItAndLetsGoAfter)
{
    for (const auto over : { 1.01f, 1.1f, 1.5f, 3.0f, 10.0f })
        expectPeakHeld (over);
}

// What stands over the ceiling: a single sample, a crest of a few samples, or a tone held
// far above it; `over` is its peak over the ceiling.
struct PeakCase
{
    enum Shape
    {
        spike,
        crest,
        burst
    };

    const char* name;
    Shape shape;
    float over;
};

struct LimiterRun
{
    double sampleRate;
    int blockLength;
};

void PrintTo (const PeakCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo (const LimiterRun& r, std::ostream* os)
{
    *os << r.sampleRate << " Hz, blocks of " << r.blockLength;
}

class LookAheadLimiterOfAPeak : public testing::TestWithParam<std::tuple<PeakCase, LimiterRun>>
{
};

// However far above its ceiling a peak stands, every sample comes out at or under it, at any
// rate and in blocks of any length. The gain still moves ahead of the peak, never faster than
// a slope that falls from one to nothing over 79 samples, and is back at one within a slope's
// reach after; a tone held far over its ceiling comes out near it rather than silenced.
TEST_P (LookAheadLimiterOfAPeak, HoldsEverySampleUnderItsCeiling)
{
    const auto& [c, r] = GetParam();
    constexpr size_t length = 40 * block;
    constexpr size_t from = 5000;
    constexpr float ceiling = 0.5f;
    constexpr double period = 100.0;
    const std::vector<float> ceilings (length, ceiling);
    const std::vector<float> holds (length, 1.0f);
    auto part = sine (length, period, 0.3f);
    const auto peak = c.over * ceiling;
    const size_t span = c.shape == PeakCase::spike ? 1 : (c.shape == PeakCase::crest ? 5 : 2000);

    for (size_t i = 0; i < span; ++i)
        part[from + i] = c.shape == PeakCase::burst ? peak * static_cast<float> (std::sin (2.0 * pi * (static_cast<double> (i) + 0.5) / period)) : peak;

    const LimiterOnly run (part, ceilings, holds, r.sampleRate, r.blockLength);
    const auto first = from + LimiterOnly::delay;
    const auto last = first + span - 1;
    const auto end = length - static_cast<size_t> (std::max (r.blockLength, block));
    auto largestStep = 0.0f;
    auto burstPeak = 0.0f;

    for (size_t i = LimiterOnly::delay; i < end; ++i)
    {
        const auto in = part[i - LimiterOnly::delay];
        ASSERT_LE (std::abs (run.out[i]), ceiling) << c.name << " at " << i;
        ASSERT_GE (run.gains[i], 0.0f) << c.name << " at " << i;

        if (i + LimiterOnly::reach < first || i > last + LimiterOnly::reach)
        {
            ASSERT_EQ (run.out[i], in) << c.name << " at " << i;
        }
        else
        {
            ASSERT_LE (std::abs (run.out[i]), std::abs (in)) << c.name << " at " << i;
        }

        largestStep = std::max (largestStep, std::abs (run.gains[i] - run.gains[i - 1]));

        if (i > first + span / 4 && i < last - span / 4)
            burstPeak = std::max (burstPeak, std::abs (run.out[i]));
    }

    // Ahead of the peak the gain is already falling.
    EXPECT_LT (run.gains[first - 20], 1.0f) << c.name;
    EXPECT_LE (largestStep, 1.0f / 79.0f + 1.0e-6f) << c.name;

    if (c.shape == PeakCase::burst)
    {
        EXPECT_GT (burstPeak, 0.9f * ceiling) << c.name;
    }
}

std::string peakRunName (const testing::TestParamInfo<std::tuple<PeakCase, LimiterRun>>& info)
{
    const auto& [c, r] = info.param;
    auto name = std::string (c.name) + " at " + std::to_string (static_cast<int> (r.sampleRate)) + " in blocks of " + std::to_string (r.blockLength);
    std::replace (name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P (Peaks, LookAheadLimiterOfAPeak, testing::Combine (testing::Values (PeakCase{ "a sample ten times over", PeakCase::spike, 10.0f }, PeakCase{ "a sample twelve times over", PeakCase::spike, 12.0f }, PeakCase{ "a sample a hundred times over", PeakCase::spike, 100.0f }, PeakCase{ "a sample a thousand times over", PeakCase::spike, 1000.0f }, PeakCase{ "a sample a million times over", PeakCase::spike, 1.0e6f }, PeakCase{ "a crest twenty times over", PeakCase::crest, 20.0f }, PeakCase{ "a crest a thousand times over", PeakCase::crest, 1000.0f }, PeakCase{ "a tone three times over", PeakCase::burst, 3.0f }, PeakCase{ "a tone a hundred times over", PeakCase::burst, 100.0f }, PeakCase{ "a tone a million times over", PeakCase::burst, 1.0e6f }), testing::Values (LimiterRun{ 22050.0, 1 }, LimiterRun{ 48000.0, 1 }, LimiterRun{ 48000.0, 37 }, LimiterRun{ 48000.0, 256 }, LimiterRun{ 96000.0, 4096 }, LimiterRun{ 192000.0, 512 })), peakRunName);

// A hold given for a stretch brings the part down to it there (the smoothing rounds its first
// and last few samples), the gain moving only within a slope's reach around it; a part under its ceilings with no hold passes as it
// was.
TEST (LookAheadLimiter, FollowsTheHoldGivenAndPassesAPartUnderItsCeilings)
{
    constexpr size_t length = 40 * block;
    const auto part = sine (length, 100.0, 0.3f);
    const std::vector<float> ceilings (length, 0.31f);
    std::vector<float> holds (length, 1.0f);

    const auto untouched = LimiterOnly::run (part, ceilings, holds);

    for (size_t i = LimiterOnly::delay; i + block < length; ++i)
        ASSERT_EQ (untouched[i], part[i - LimiterOnly::delay]) << i;

    constexpr size_t from = 3000, to = 6000, smoothing = 16;
    std::fill (holds.begin() + from, holds.begin() + to, 0.25f);
    const auto held = LimiterOnly::run (part, ceilings, holds);

    for (size_t i = LimiterOnly::delay; i + block < length; ++i)
    {
        const auto t = i - LimiterOnly::delay;

        if (t >= from + smoothing && t + smoothing < to)
        {
            ASSERT_NEAR (held[i], 0.25f * part[t], 1.0e-6f) << t;
        }
        else if (t + LimiterOnly::reach >= from && t < to + LimiterOnly::reach)
        {
            ASSERT_LE (std::abs (held[i]), std::abs (part[t])) << t;
        }
        else
        {
            ASSERT_EQ (held[i], part[t]) << t;
        }
    }
}

// The power hold alone, block by block, over a source and a part of one period, followed as
// the part's limiter follows them in real-time mode (the source's running total of squares
// sample by sample added ahead of the part, as a shifter adds it for all its parts).
struct PowerHoldRig
{
    PowerHold hold;
    RunningTotals squares;
    int64_t now = 0;

    explicit PowerHoldRig (bool realTime)
    {
        hold.prepare (rate, block);
        hold.reset (0);
        hold.setRealTime (realTime);
        PowerHold::sizeSourceSquares (squares, rate, block);
    }

    // Follows the source and the part on from where the rig stands, whole blocks of them; the
    // hold of each of the part's samples. The part's grains read the source readLag samples
    // behind where it sounds it.
    // The part's grains stand for partPeriods of the source's period (one given none).
    std::vector<float> follow (const std::vector<float>& source, const std::vector<float>& part, double period, double readLag, double partPeriods = 1.0)
    {
        const ShifterRestarts noRestarts;
        const int grainAt = 0;
        const auto grainPeriod = static_cast<float> (period);
        const auto grainPartPeriod = static_cast<float> (partPeriods * period);
        const auto grainLag = static_cast<float> (readLag);
        const PowerHold::GrainStarts grain{ &grainAt, &grainPartPeriod, &grainPeriod, 1, &grainLag };
        std::vector<float> holds (part.size(), 1.0f);

        for (size_t start = 0; start + block <= part.size(); start += block, now += block)
        {
            for (size_t p = start; p < start + block; p += PowerHold::piece)
            {
                const auto time = now + static_cast<int64_t> (p - start);
                hold.addSource (time, PowerHold::piece, source.data() + p, nullptr);
                hold.endSourcePiece (time);
            }

            squares.add (now, block, [&source, start] (int k)
                         { return static_cast<double> (source[start + static_cast<size_t> (k)]) * static_cast<double> (source[start + static_cast<size_t> (k)]); });
            const auto* blockHolds = hold.weighPart (now, part.data() + start, block, noRestarts, grain, squares);
            std::copy (blockHolds, blockHolds + block, holds.begin() + static_cast<std::ptrdiff_t> (start));
        }

        return holds;
    }
};

std::vector<float> powerHoldOf (const std::vector<float>& source, const std::vector<float>& part, double period, double readLag = 0.0, bool realTime = true, double partPeriods = 1.0)
{
    PowerHoldRig rig (realTime);
    return rig.follow (source, part, period, readLag, partPeriods);
}

struct PowerCase
{
    const char* name;
    float partOverSource;
    float sourceLevel;
};

class PowerHoldOfAPart : public testing::TestWithParam<PowerCase>
{
};

// A part louder than its source is brought to the source's power (within the 2 dB it may
// stand above it) once a few periods are weighed; one well under it is left alone from the
// first, one as loud once whole periods are weighed (before, the source's offset over less
// than a period is no power); over a silent source a part is silenced.
TEST_P (PowerHoldOfAPart, BringsALouderPartToItsSourcesPowerAndLeavesAQuieterOneAlone)
{
    const auto& c = GetParam();
    constexpr size_t length = 40 * block;
    constexpr double period = 100.0;
    const auto source = sine (length, period, c.sourceLevel);
    const auto part = sine (length, period, 0.2f * c.partOverSource);
    const auto holds = powerHoldOf (source, part, period);
    // The most the part may stand above its source, in amplitude.
    const auto allowed = std::sqrt (1.5848931924611136);

    for (size_t i = 0; i < length - block; ++i)
    {
        ASSERT_TRUE (std::isfinite (holds[i])) << c.name << " at " << i;
        ASSERT_GE (holds[i], 0.0f) << c.name << " at " << i;
        ASSERT_LE (holds[i], 1.0f) << c.name << " at " << i;

        if (c.sourceLevel > 0.0f && c.partOverSource * 0.2f <= 0.5f * c.sourceLevel)
        {
            ASSERT_EQ (holds[i], 1.0f) << c.name << " at " << i;
        }
    }

    // Settled, after the longest span weighed.
    for (auto i = static_cast<size_t> (0.05 * rate) + block; i < length - block; ++i)
    {
        if (c.sourceLevel == 0.0f)
        {
            ASSERT_EQ (holds[i], 0.0f) << c.name << " at " << i;
        }
        else if (c.partOverSource * 0.2f <= c.sourceLevel)
        {
            ASSERT_EQ (holds[i], 1.0f) << c.name << " at " << i;
        }
        else
        {
            ASSERT_NEAR (holds[i] * c.partOverSource * 0.2f / c.sourceLevel, allowed, 0.01 * allowed) << c.name << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Parts, PowerHoldOfAPart, testing::Values (PowerCase{ "four times louder", 4.0f, 0.2f }, PowerCase{ "ten times louder", 10.0f, 0.2f }, PowerCase{ "as loud", 1.0f, 0.2f }, PowerCase{ "quieter", 0.25f, 0.2f }, PowerCase{ "over a silent source", 1.0f, 0.0f }), [] (const testing::TestParamInfo<PowerCase>& info)
                          {
                              std::string name = info.param.name;
                              std::replace (name.begin(), name.end(), ' ', '_');
                              return name; });

// A voice of a few partials whose level in decibels each sample gives (silent where none is),
// over a period that may wander a little about the one its marks keep to.
std::vector<float> voiceOf (size_t length, double period, double wander, const std::function<std::optional<double> (size_t)>& levelDb)
{
    std::vector<float> samples (length);
    double phase = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        phase += (1.0 + wander * std::sin (2.0 * pi * static_cast<double> (i) / (7.3 * period))) / period;
        double sum = 0.0;

        for (int k = 1; k <= 6; ++k)
            sum += std::sin (2.0 * pi * k * phase) / k;

        const auto level = levelDb (i);
        samples[i] = level ? static_cast<float> (0.3 * std::pow (10.0, *level / 20.0) * sum) : 0.0f;
    }

    return samples;
}

struct ReleaseCase
{
    const char* name;
    double fadeDbPerPeriod; // from fadeFrom on; the voice stops at stopAt
    double wander;          // of the period, either way
    double lagPeriods;      // how far behind where the part sounds it its grains read the voice
    bool realTime;
    double heldDb;    // the hold over the fade, in decibels, once it is
    double heldAfter; // this many periods into the fade, with the voice 6 dB under its level
};

// A release: a voice of one period, steady for a while, that fades by the case's decibels per
// period and stops, and a part well under it to its end, so that only the release holds it.
struct Release
{
    static constexpr size_t length = 60 * block;
    static constexpr double period = 300.0;
    static constexpr size_t fadeFrom = 40 * block, stopAt = fadeFrom + static_cast<size_t> (8 * period);

    std::vector<float> source, part;

    explicit Release (const ReleaseCase& c)
        : source (voiceOf (length, period, c.wander, [&c] (size_t i) -> std::optional<double>
                           {
                               if (i >= stopAt)
                                   return std::nullopt;

                               return i < fadeFrom ? 0.0 : -c.fadeDbPerPeriod * static_cast<double> (i - fadeFrom) / period; }))
        , part (sine (length, 0.8 * period, 0.0001f))
    {
    }
};

const ReleaseCase releaseCases[] = { ReleaseCase{ "steady, read a period behind", 0.0, 0.0, 1.0, true, 0.0, 0.0 }, ReleaseCase{ "steady and wandering, read a period behind", 0.0, 0.03, 1.0, true, 0.0, 0.0 }, ReleaseCase{ "fading, read where it sounds", 6.0, 0.0, 0.0, true, 0.0, 2.0 }, ReleaseCase{ "fading, read half a period behind", 6.0, 0.0, 0.5, true, -3.0, 2.0 }, ReleaseCase{ "fading, read a period behind", 6.0, 0.0, 1.0, true, -6.0, 2.0 }, ReleaseCase{ "fading and wandering, read a period behind", 6.0, 0.03, 1.0, true, -6.0, 2.0 }, ReleaseCase{ "fading slowly, read a period behind", 1.5, 0.0, 1.0, true, -1.5, 5.0 }, ReleaseCase{ "fading, read three periods behind", 6.0, 0.0, 3.0, true, -6.0, 2.0 }, ReleaseCase{ "fading, behind the analysis", 6.0, 0.0, 1.0, false, 0.0, 2.0 } };

std::string releaseCaseName (const testing::TestParamInfo<ReleaseCase>& info)
{
    return caseNameOf (info.param.name);
}

class PowerHoldAtARelease : public testing::TestWithParam<ReleaseCase>
{
};

// In real time a part's grains read the voice up to a period or so behind where the part
// sounds it: as the voice fades out, once it lies 6 dB under its level, the part is held down
// by as far as the voice falls over that stretch, and once the voice has stopped, to silence.
// A steady voice, even one whose period wanders a little from its marks', is never held, nor
// one fading a little, nor a part that reads where it sounds, nor any part behind the
// analysis.
TEST_P (PowerHoldAtARelease, HoldsThePartDownByWhatTheVoiceFellOverTheStretchItReadsBehind)
{
    const auto& c = GetParam();
    constexpr auto length = Release::length;
    constexpr auto period = Release::period;
    constexpr auto fadeFrom = Release::fadeFrom, stopAt = Release::stopAt;
    const Release release (c);
    const auto holds = powerHoldOf (release.source, release.part, period, c.lagPeriods * period, c.realTime);
    const auto settled = static_cast<size_t> (0.06 * rate);
    // Until the voice's last periods lie 6 dB under its level, no part is held; from there on
    // to where the stop reaches the periods weighed, by what the voice fell over the stretch
    // read behind.
    const auto fading = fadeFrom + static_cast<size_t> (c.heldAfter * period) + PowerHold::piece;
    const auto stopped = stopAt + static_cast<size_t> (period) + PowerHold::piece;

    // A wandering period leaves a little of a period's power in or out of the last.
    const auto steadyDb = c.wander > 0.0 ? 0.5 : 0.0;

    for (auto i = settled; i < fadeFrom; ++i)
        ASSERT_GE (20.0 * std::log10 (static_cast<double> (holds[i])), -steadyDb) << c.name << ", steady, at " << i;

    const auto endingAt = fadeFrom + static_cast<size_t> ((6.0 / std::max (c.fadeDbPerPeriod, 1.0)) * period);

    for (auto i = fadeFrom; i < endingAt; ++i)
        ASSERT_GE (20.0 * std::log10 (static_cast<double> (holds[i])), -steadyDb) << c.name << ", not yet ending, at " << i;

    for (auto i = fading; i < stopAt; ++i)
        ASSERT_NEAR (20.0 * std::log10 (std::max (static_cast<double> (holds[i]), 1.0e-10)), c.heldDb, 0.5 + steadyDb) << c.name << ", fading, at " << i;

    // Over silence the power hold silences any part in time; a part that reads behind is
    // silenced within a period of the voice's.
    if (c.realTime && c.lagPeriods > 0.0)
    {
        for (auto i = stopped; i < length; ++i)
            ASSERT_EQ (holds[i], 0.0f) << c.name << ", stopped, at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (FadesAndLags, PowerHoldAtARelease, testing::ValuesIn (releaseCases), releaseCaseName);

struct StopCase
{
    const char* name;
    double fadePeriods;       // the voice fades out over this many periods from fadeFrom (none: it stops dead)
    double tremoloDb;         // or it goes on, its level swinging this far either way
    double lagPeriods;        // how far behind where the part sounds it its grains read the voice
    double heldFrom;          // this many periods into the fade, the part is held
    double heldUnderDb;       // at least this far down, to where the voice has stopped
    double partPeriods = 1.0; // the part's period over the voice's (over one: a part below)
};

const StopCase stopCases[] = { StopCase{ "stops dead, read a period behind", 0.0, 0.0, 1.0, 0.9, -6.0 },
                               StopCase{ "fades out over a period and a half, read a period behind", 1.5, 0.0, 1.0, 1.0, -6.0 },
                               StopCase{ "fades out over a period and a half, read half a period behind", 1.5, 0.0, 0.5, 1.0, -3.0 },
                               StopCase{ "fades out over three periods, read a period behind", 3.0, 0.0, 1.0, 2.0, -6.0 },
                               StopCase{ "goes on with a tremolo, read a period behind", 0.0, 2.0, 1.0, 0.0, 0.0 },
                               StopCase{ "stops dead, read a period behind, held within half a period", 0.0, 0.0, 1.0, 0.4, -6.0 },
                               StopCase{ "stops dead, read half a period behind, held within half a period", 0.0, 0.0, 0.5, 0.4, -6.0 },
                               StopCase{ "stops dead, a fifth below, read most of a period behind", 0.0, 0.0, 0.75, 0.4, -6.0, 1.5 },
                               StopCase{ "fades out over a period, a fourth below, read most of a period behind", 1.0, 0.0, 0.75, 0.9, -6.0, 4.0 / 3.0 },
                               StopCase{ "goes on with a tremolo, a fifth below, read most of a period behind", 0.0, 2.0, 0.75, 0.0, 0.0, 1.5 } };

class PowerHoldAtAStop : public testing::TestWithParam<StopCase>
{
};

// A voice that stops within a period or two, as a word's last syllable does, is still mostly
// there over its last whole period: a part reading it a period behind is held down from its
// newest stretch, once that lies 6 dB under the same a period before, well before the voice
// ends, and silenced a period after it. A voice that swings a little in level goes on unheld.
TEST_P (PowerHoldAtAStop, HoldsThePartDownAsTheVoiceStopsWithinAPeriod)
{
    const auto& c = GetParam();
    constexpr auto length = Release::length;
    constexpr auto period = Release::period;
    constexpr auto fadeFrom = Release::fadeFrom;
    const auto goesOn = c.tremoloDb > 0.0;
    const auto stopAt = fadeFrom + static_cast<size_t> (c.fadePeriods * period);
    const auto source = voiceOf (length, period, 0.0, [&] (size_t i) -> std::optional<double>
                                 {
                                     if (goesOn)
                                         return c.tremoloDb * std::sin (2.0 * pi * static_cast<double> (i) / (8.0 * period));

                                     if (i >= stopAt)
                                         return std::nullopt;

                                     if (i < fadeFrom)
                                         return 0.0;

                                     const auto x = static_cast<double> (i - fadeFrom) / static_cast<double> (stopAt - fadeFrom);
                                     return 20.0 * std::log10 (std::max (0.5 * (1.0 + std::cos (pi * x)), 1.0e-9)); });
    const auto part = sine (length, 0.8 * period, 0.0001f);
    const auto holds = powerHoldOf (source, part, period, c.lagPeriods * period, true, c.partPeriods);
    const auto holdDb = [&holds] (size_t i)
    { return 20.0 * std::log10 (std::max (static_cast<double> (holds[i]), 1.0e-10)); };

    if (goesOn)
    {
        for (auto i = static_cast<size_t> (0.06 * rate); i < length - block; ++i)
            ASSERT_GE (holdDb (i), -0.1) << c.name << " at " << i;

        return;
    }

    // Until the voice starts to fade, nothing is held.
    for (auto i = static_cast<size_t> (0.06 * rate); i < fadeFrom; ++i)
        ASSERT_GE (holdDb (i), 0.0) << c.name << ", steady, at " << i;

    const auto heldFrom = fadeFrom + static_cast<size_t> (c.heldFrom * period) + PowerHold::piece;
    const auto stopped = stopAt + static_cast<size_t> (period) + PowerHold::piece;

    for (auto i = heldFrom; i < stopped; ++i)
        ASSERT_LE (holdDb (i), c.heldUnderDb) << c.name << ", stopping, at " << i;

    for (auto i = stopped; i < length; ++i)
        ASSERT_EQ (holds[i], 0.0f) << c.name << ", stopped, at " << i;
}

INSTANTIATE_TEST_SUITE_P (StopsAndLags, PowerHoldAtAStop, testing::ValuesIn (stopCases), [] (const testing::TestParamInfo<StopCase>& info)
                          { return caseNameOf (info.param.name); });

struct PluckCase
{
    const char* name;
    double decayDbPerPeriod; // the pluck falls this far every period of its own
    double markPeriods;      // the period the hold is told, over the pluck's own
    double lagPeriods;       // how far behind where the part sounds it its grains read the pluck
    double ringingDb;        // the pluck before it still rings this far under its level (none: silence)
};

const PluckCase pluckCases[] = { PluckCase{ "decaying fast, a stale period short, read a period behind", 2.0, 0.92, 1.0, -100.0 },
                                 PluckCase{ "decaying fast, a stale period long, read a period behind", 2.0, 1.08, 1.0, -100.0 },
                                 PluckCase{ "decaying slowly, a stale period short, read a period behind", 0.5, 0.92, 1.0, -100.0 },
                                 PluckCase{ "decaying slowly, a stale period long, read half a period behind", 0.5, 1.08, 0.5, -100.0 },
                                 PluckCase{ "over the last one ringing, a stale period short, read a period behind", 1.0, 0.92, 1.0, -12.0 },
                                 PluckCase{ "over the last one ringing, a stale period long, read a period behind", 1.0, 1.08, 1.0, -12.0 } };

class PowerHoldOfAPluck : public testing::TestWithParam<PluckCase>
{
};

// A plucked string's sawtooth falls smoothly over many periods: while the marks still keep
// the period of what came before, its newest stretch swings against the same stretch a period
// before with the phase they fall at, yet the string never stops. A part reading it behind is
// held no further than the pluck's power swings as it falls, never as a voice that stops.
TEST_P (PowerHoldOfAPluck, NeverHoldsThePartAsAtAStop)
{
    const auto& c = GetParam();
    constexpr size_t length = 60 * block;
    constexpr double period = 300.0;
    constexpr size_t pluckAt = 30 * block;
    const auto pluckPeriod = period / c.markPeriods;
    std::vector<float> source (length, 0.0f);

    // The string before rings at the marks' period, the pluck at its own; each a sawtooth.
    const auto sawtooth = [] (double phase)
    {
        auto sum = 0.0;

        for (int k = 1; k <= 12; ++k)
            sum += std::sin (2.0 * pi * k * phase) / k;

        return sum;
    };

    for (size_t i = 0; i < length; ++i)
    {
        const auto t = static_cast<double> (i);
        auto sample = std::pow (10.0, c.ringingDb / 20.0) * sawtooth (t / period);

        if (i >= pluckAt)
        {
            const auto since = t - static_cast<double> (pluckAt);
            sample += std::pow (10.0, -c.decayDbPerPeriod * since / pluckPeriod / 20.0) * sawtooth (since / pluckPeriod);
        }

        source[i] = static_cast<float> (0.2 * sample);
    }

    const auto part = sine (length, 0.8 * period, 0.0001f);
    const auto holds = powerHoldOf (source, part, period, c.lagPeriods * period);
    // Weighed over periods the pluck does not keep, its power swings a little from period to
    // period, and so may the hold with it; a part held as at a stop would fall far further.
    constexpr auto allowedDb = -6.0;

    // Over the silence before it, the part is held to the silence's power, as it is until the
    // pluck's first period is weighed.
    for (auto i = pluckAt + static_cast<size_t> (period) + 2 * PowerHold::piece; i < length; ++i)
        ASSERT_GE (20.0 * std::log10 (std::max (static_cast<double> (holds[i]), 1.0e-10)), allowedDb) << c.name << " at " << i - pluckAt << " after the pluck";
}

INSTANTIATE_TEST_SUITE_P (DecaysAndStalePeriods, PowerHoldOfAPluck, testing::ValuesIn (pluckCases), [] (const testing::TestParamInfo<PluckCase>& info)
                          { return caseNameOf (info.param.name); });

class PowerHoldAfterHours : public testing::TestWithParam<ReleaseCase>
{
protected:
    // The hold after three hours of a voice 6 dB louder than the releases' before they fade,
    // at their period, with a part as loud; made once for every case.
    static constexpr double hours = 3.0;

    static void SetUpTestSuite()
    {
        constexpr auto period = Release::period;
        constexpr size_t second = 188 * block;
        const auto voice = voiceOf (second, period, 0.03, [] (size_t) -> std::optional<double>
                                    { return 6.0; });
        const auto part = sine (second, 0.8 * period, 0.6f);
        afterHours = std::make_unique<PowerHoldRig> (true);

        for (auto left = static_cast<int64_t> (hours * 3600.0 * rate); left > 0; left -= static_cast<int64_t> (second))
            afterHours->follow (voice, part, period, period);
    }

    static void TearDownTestSuite() { afterHours.reset(); }

    static std::unique_ptr<PowerHoldRig> afterHours;
};

std::unique_ptr<PowerHoldRig> PowerHoldAfterHours::afterHours;

// However long a part has sounded, a release holds it as it holds a part that has just
// started: the hold's running totals keep their precision over hours of a loud voice. Once the
// longest span weighed no longer reaches back into the hours before, the hold is a fresh
// hold's, but for rounding in the last bits.
TEST_P (PowerHoldAfterHours, HoldsAReleaseAsAFreshHoldDoes)
{
    const auto& c = GetParam();
    constexpr auto period = Release::period;
    const Release release (c);
    auto rig = *afterHours;
    rig.hold.setRealTime (c.realTime);
    const auto holds = rig.follow (release.source, release.part, period, c.lagPeriods * period);
    const auto fresh = powerHoldOf (release.source, release.part, period, c.lagPeriods * period, c.realTime);
    auto held = 0;

    for (auto i = static_cast<size_t> (0.1 * rate); i < Release::length; ++i)
    {
        ASSERT_NEAR (holds[i], fresh[i], 1.0e-6f) << c.name << " at " << i;
        held += fresh[i] < 1.0f ? 1 : 0;
    }

    // The releases that hold a part at all hold it here too.
    if (c.realTime && c.lagPeriods > 0.0 && c.fadeDbPerPeriod > 0.0)
    {
        EXPECT_GT (held, 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (FadesAndLags, PowerHoldAfterHours, testing::ValuesIn (releaseCases), releaseCaseName);
} // namespace
