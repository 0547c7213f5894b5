#include "engine/midi/SyncStage.h"

#include "core/processing/TimeUnits.h"
#include "engine/midi/ChanceDraw.h"
#include "engine/midi/SafeConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
using TimeUnits::millisecondsPerSecond;
using TimeUnits::secondsPerMinute;
/** A delayed (swung) odd step fires no later than this fraction into the step. */
constexpr double latestSwingFraction = 0.95;
/** A millionth of a tick: far below a sample at any tempo, far above the rounding of a position. */
constexpr double tickRoundingAllowance = 1.0e-6;
/** Likewise for a host position turned into samples. */
constexpr double sampleRoundingAllowance = 1.0e-6;

/** Remainder with the sign of the dividend, as integer division truncates. */
int64_t truncatingRemainder (int64_t value, int64_t divisor) noexcept
{
    return value % divisor;
}
} // namespace

void Clock::process (float* out, int count, int startOffset) noexcept
{
    std::fill (out, out + count, 0.0f);
    auto c = counters();
    const auto fire = [this, out] (int i)
    {
        out[i] = chanceTest();
        return true;
    };

    if (synced)
        position = walkSynced (c, count, startOffset, fire);
    else
        walkUnsynced (c, count, fire);

    lastTick = c.lastTick;
    sampleCounter = c.sampleCounter;
    pending = c.pending;
    oddStep = c.oddStep;
}

int Clock::nextStepWithin (int count, int startOffset) const noexcept
{
    auto c = counters();
    auto next = count;
    const auto found = [&next] (int i)
    {
        if (i == 0)
            return true;

        next = i;
        return false;
    };

    if (synced)
        walkSynced (c, count, startOffset, found);
    else
        walkUnsynced (c, count, found);

    return next;
}

float Clock::chanceTest() noexcept
{
    return passesChanceDraw (chance, *random) ? 1.0f : 0.0f;
}

template <typename Step>
void Clock::walkUnsynced (Counters& c, int count, Step&& step) const noexcept
{
    const double period = static_cast<double> (periodMs / static_cast<float> (millisecondsPerSecond)) * sampleRate;

    if (! SafeConversions::isUsablePositive (period) || ! std::isfinite (swing))
        return;

    // A step never lasts less than one sample, so a swing of ±1 or a tiny period cannot make
    // the counter miss the end of its step and run on for ever.
    const auto longStep = std::max (1, SafeConversions::truncateSaturated<int> ((1.0 + swing) * period));
    const auto shortStep = std::max (1, SafeConversions::truncateSaturated<int> ((1.0 - swing) * period));

    for (int i = 0; i < count; ++i)
    {
        if (c.sampleCounter == 0 && ! step (i))
            return;

        ++c.sampleCounter;

        if (c.sampleCounter >= (c.oddStep ? shortStep : longStep))
        {
            c.sampleCounter = 0;
            c.oddStep = ! c.oddStep;
        }
    }
}

template <typename Step>
double Clock::walkSynced (Counters& c, int count, int startOffset, Step&& step) const noexcept
{
    using namespace SafeConversions;

    if (! isUsablePositive (tempo) || ! isUsablePositive (stepsPerBeat) || ! isUsablePositive (sampleRate) || ! std::isfinite (position) || ! std::isfinite (swing) || ticksPerBeat <= 0)
        return position;

    const auto samplesPerBeat = truncateSaturated<int64_t> (secondsPerMinute / tempo * sampleRate);
    // The sub-block's own first sample: without its offset the swing window of a sub-block
    // that starts inside the host block would sit where the host block starts.
    const auto startPosition = truncateSaturated<int64_t> (static_cast<double> (samplesPerBeat) * position + sampleRoundingAllowance) + startOffset;

    // Above ticksPerBeat steps a beat a step would be shorter than a tick; one tick is the finest grid.
    const auto ticksPerStep = std::max<int64_t> (1, roundSaturated<int64_t> (ticksPerBeat / stepsPerBeat));
    const double beatsPerSample = tempo / secondsPerMinute / sampleRate;
    // Each sample's position is taken from the sub-block's start rather than summed sample by
    // sample, so rounding cannot pile up and move a boundary by a sample late in a long session.
    const double firstPosition = position + startOffset * beatsPerSample;

    const auto samplesPerStep = std::max<int64_t> (1, floorSaturated<int64_t> (static_cast<double> (samplesPerBeat) / stepsPerBeat));
    const auto swingDelay = floorSaturated<int64_t> (swing * static_cast<double> (samplesPerStep));
    const auto gridPhase = truncatingRemainder (ticksPerStep + tickOffset, ticksPerStep);

    for (int i = 0; i < count; ++i)
    {
        const auto inStep = truncatingRemainder (startPosition + i, samplesPerStep);

        // The tick under this sample: a boundary fires on the first sample at or past its grid
        // point, never the one before; a grid point the rounding leaves a hair short still counts.
        const auto tick = floorSaturated<int64_t> (ticksPerBeat * (firstPosition + i * beatsPerSample) + tickRoundingAllowance);

        if (tick != c.lastTick)
        {
            if (gridPhase == truncatingRemainder (tick, ticksPerStep))
                c.pending = true;

            c.lastTick = tick;
        }

        bool fire = false;

        if (c.pending)
        {
            const auto stepIndex = floorSaturated<int64_t> (static_cast<double> (tick) / static_cast<double> (ticksPerStep));
            const bool oddStepIndex = stepIndex > 0 && stepIndex % 2 == 1;
            const bool insideSwingWindow = inStep >= swingDelay && static_cast<double> (inStep) < latestSwingFraction * static_cast<double> (samplesPerStep);

            if (! (oddStepIndex && swing > 0.0 && ! insideSwingWindow))
            {
                c.pending = false;
                fire = true;
            }
        }

        if (playing && fire && ! step (i))
            break;
    }

    return firstPosition + count * beatsPerSample;
}

//==============================================================================
SyncStage::SyncStage()
    : clock (std::make_unique<Clock>())
{
}

SyncStage::~SyncStage() = default;

void SyncStage::prepare (double sampleRate)
{
    clock->prepare (1, sampleRate);
}

void SyncStage::updateTransport (const TransportPosition& transportPosition, const TransportState& transportState) noexcept
{
    playing = transportState.isPlaying;
    tempo = transportPosition.tempo;

    if (! clock->playing && playing)
        clock->lastTick = -1;

    clock->tempo = tempo;
    clock->position = transportPosition.ppqPosition;
    clock->playing = playing;

    if (! playing)
        clock->pending = false;
}

int SyncStage::roleOf (int parameterIndex) const noexcept
{
    const auto found = parameterRoles.find (parameterIndex);
    return found != parameterRoles.end() ? found->second : noRole;
}
