#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/psola/ShifterGrain.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Where a grain above its source reads in real-time mode, and the voice's period it is spaced
// by. The marks come from an analysis frame some 50 ms long and keep to the pitch alone: they
// fall anywhere on the waveform and lag a vibrato. A grain above its source is therefore cut
// on a pulse of the waveform found in the source that has arrived, and spaced by the period
// measured on the voice as it arrives.
class RealTimePulse
{
public:
    // A grain reads the source this many samples behind its output in real-time mode: the
    // interpolator's reach past the point it reads plus a sample of slack, so it never reads
    // input that has not arrived.
    static constexpr int sourceLag = 3;
    // Further above its source than two octaves a grain rises over so little of the period that
    // the pair crossing over it reads nearly a whole period apart and adds up wherever it falls;
    // cut at the pulse, such short grains would spread its steep edge's partials past the band.
    static constexpr double shortestPulsedShare = 0.25;
    // Whether a grain of this output period lies above the source period it reads, near enough
    // to read it on its pulses.
    static constexpr bool liesAbove (double outputPeriod, double sourcePeriod) noexcept { return outputPeriod < sourcePeriod && outputPeriod >= shortestPulsedShare * sourcePeriod; }
    // Below about this pitch a voice's period is long enough that a part read a period late is
    // heard late: only there does a part read a phrase's first periods early, and a part below
    // get held down as the voice fades within its last period. Above it a period late is a few
    // milliseconds, and reading early would cut the crests short and set them in phase.
    static constexpr double lowVoiceFrequency = 165.0;

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    // Forgets the pulse's phase and the period followed, so that a chain started afresh finds
    // the voice's pulse the same way whether its silence began in the block or before it.
    void reset() noexcept;
    // The block timeline moves on by numSamples.
    void age (int numSamples) noexcept;

    // Where a grain above its source reads from so that its window peaks on a pulse of the
    // waveform, no later than its mark; the mark where no pulse is found. A grain below its
    // source reads up to the last pulse that has arrived whole, and holds it on its window's
    // rise rather than at its peak.
    double pulsePosition (const ShifterGrain& grain, const ShifterSource& source, bool below = false) noexcept;
    // Whether the grain last placed read a low phrase's newest periods early, on a pulse, the
    // voice bearing out its period as it swells.
    bool readAttackEarly() const noexcept { return readEarly; }
    // Where a grain above its source reads over input with no pitch heard, as breath or a
    // whisper: share (0 to 1) of a reach of up to a period before its mark, the same share for
    // every grain of a part and another for each part. Such input holds no pulse; the highest
    // stretch a search finds there is a chance crest, another from grain to grain and the same
    // for every part, so the parts would flutter and cut in step. On the marks alone every part
    // would read the same noise at nearly the same time, and the parts would sound as one. A
    // place drawn afresh for every grain keeps them apart, but its crossings then carry the
    // breath at whatever chance sets between two places a few milliseconds apart, and the
    // levelling, weighed a period back on other noise, cannot follow: the part flutters. At a
    // share of its own the part's crossings stand as those of grains on the marks, grain
    // after grain. The voice that rises out of it reads as after a rest.
    double breathPosition (const ShifterGrain& grain, double share) noexcept;
    // The voice's period about a grain at output position at, measured on the voice as it
    // arrives; markPeriod where it cannot be measured.
    double periodAbout (double at, double markPeriod, const ShifterSource& source) noexcept;
    // Whether the period periodAbout last gave was measured on a short stretch of a phrase's
    // first periods, before the voice has sounded two of them. Such a measure serves the grain
    // it was taken for alone: the next grain measures afresh.
    bool spendFirstPeriod() noexcept;

    // Whether the voice is heard low, where its period moves by many cents between pulses: the
    // measures grains two periods apart pass over are taken up, and a pulse found is followed
    // by the next one as the period stood then.
    void setLowVoice (bool isLow) noexcept { lowVoice = isLow; }
    // Whether the voice's period is measured and followed, rather than the marks' taken.
    bool isFollowing() const noexcept { return followingPeriod; }
    // Where the last pulse was found against its grain's mark, as a share of the period;
    // negative before the first.
    double getPulsePhase() const noexcept { return pulsePhase; }

    // The period of samples[newest - length + 1 .. newest] within [shortest, longest]: where
    // it differs least from itself that much earlier, refined between samples. False where
    // the samples do not reach back that far or hold nothing periodic.
    static bool measurePeriod (const float* samples, long first, long newest, long length, long shortest, long longest, long coarseStep, double& period) noexcept;
    // The period of a voice swelling out of a rest: the lag within [shortest, longest] over
    // which the newest stretch that long is most like the one before it in shape, whatever
    // their levels. False where the samples do not reach back that far or no lag repeats.
    static bool measureSwellingPeriod (const float* samples, long first, long newest, long shortest, long longest, long coarseStep, double& period) noexcept;

    // The period of a voice just risen out of a rest, before it has sounded two periods: the
    // lag within [shortest, longest] over which the newest `window` samples are most like those
    // that lag before them in shape, whatever their levels. False where the samples do not
    // reach back that far, the stretch a lag before is still far quieter, no lag repeats
    // closely, or another lag well away repeats nearly as closely.
    static bool measureFirstPeriod (const float* samples, long first, long newest, long window, long shortest, long longest, long coarseStep, double& period) noexcept;

private:
    // Takes a measure of the voice's period about `at` into the followed period and its slope.
    void followMeasure (double at, double period) noexcept;
    // Measures the voice's period on the samples up to newest and follows it; false, and the
    // period no longer followed, where it cannot be measured or lies astray of the marks'.
    bool measureAt (long newest, double markPeriod, bool fresh, const ShifterSource& source) noexcept;
    // Whether the newest sample lies in a phrase's first periods after a rest, on a voice heard
    // low: its first phrase after a reset, whose marks glide down from where the analysis
    // starts, is measured as before.
    bool rising (long newest, double markPeriod) const noexcept;
    // Whether a grain of this period is spaced by the period measured on the phrase's first
    // periods.
    bool spacedByFirstPeriod (double period) const noexcept;
    // Whether a period lies too far from the marks' to be the voice's.
    static bool astray (double period, double markPeriod) noexcept;

    // Whether the newest period of the source repeats the one before it at `period`: where it
    // does not, the marks do not yet hold the voice's period; where the one before is still
    // all but silent, it cannot yet be told.
    enum class Repeat
    {
        repeats,
        differs,
        unknown
    };
    static Repeat repeatsOverPeriod (const ShifterSource& source, long newest, double period) noexcept;
    // Whether the newest period of the source holds no less than the one before it: the voice
    // swells into its phrase rather than fading out of one.
    static bool swellsOverPeriod (const ShifterSource& source, long newest, double period) noexcept;
    // The powers of the newest period of the source and of the one before it, and what they
    // share; not measured where the source does not yet hold both.
    struct PeriodPowers
    {
        bool measured = false;
        double newer = 0.0;
        double older = 0.0;
        double shared = 0.0;
    };
    static PeriodPowers powersOverPeriod (const ShifterSource& source, long newest, double period) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    double pulsePhase = -1.0;
    // The mark of the last grain that found no pulse to read, as in a rest; long before any
    // grain at first.
    static constexpr double neverUnpulsed = -1.0e9;
    double unpulsedAt = neverUnpulsed;
    // The last pulse found since the rest; long before any grain where none has been.
    double lastPulseAt = neverUnpulsed;
    bool lowVoice = false;
    bool readEarly = false;
    // The period followed: the last measured, where it was measured about and how fast it
    // moved from the measure before, per sample, and the newest sample of that measure.
    bool followingPeriod = false;
    // Whether the period followed was measured on a short stretch of the phrase's first periods,
    // before the voice has sounded two of them.
    bool fromFirstPeriod = false;
    // Whether the measure on a phrase's first periods has served its grain.
    bool firstPeriodSpent = false;
    double followedPeriod = 0.0;
    double followedAt = 0.0;
    double followedSlope = 0.0;
    double followedMeasuredAt = 0.0;
    // The newest sample that had arrived for the grain before, whose period was asked for.
    long lastAskedAt = 0;
    // The last measures, newest first, the followed period and slope are drawn through: four,
    // a period and a half of the voice or more; on a low voice those of about its last period.
    static constexpr size_t numFittedMeasures = 4;
    std::array<double, numFittedMeasures> followedMeasureAts{};
    std::array<double, numFittedMeasures> followedMeasurePeriods{};
    size_t numFollowedMeasures = 0;
};
