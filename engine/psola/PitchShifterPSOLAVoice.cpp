#include "engine/psola/PitchShifterPSOLAVoice.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/VectorRoutines.h"
#include "engine/postprocess/VoicePostProcess.h"
#include "engine/psola/SineSquaredRamp.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double halfPi = 1.5707963267948966;
constexpr float halfPiSingle = 1.5707964f;
constexpr float semitonesPerOctave = 12.0f;
constexpr float stereoOffsetScale = 0.5f;
// Channels are read half a stereo offset to either side of the mark while the slot reads
// behind the analysed input.
constexpr float centredStereoShift = 0.5f;
// Notes this far out are not notes; the correction leaves them alone.
constexpr float largestCorrectedNote = 1.0e6f;
// Every pitch class of the octave: the scale before any is set.
constexpr uint32_t chromaticMask = (1u << 12) - 1;
// The longest glide of the scale correction (about 87 s at 192 kHz).
constexpr double longestCorrectionGlide = (1 << 24) - 1;

// Half away from zero, for values already known to fit an int.
int roundToInteger (double value) noexcept
{
    return static_cast<int> (std::lround (value));
}

// A period rounded into [shortest, longest]; a period that is not a number keeps the fallback.
int clampedPeriod (double period, int fallback, int shortest, int longest) noexcept
{
    if (std::isnan (period))
        return std::max (fallback, 1);

    return roundToInteger (std::clamp (period, static_cast<double> (shortest), static_cast<double> (longest)));
}

// The remainder of value / divisor in [0, divisor), whatever the sign of value.
int positiveRemainder (long value, int divisor) noexcept
{
    const auto remainder = static_cast<int> (value % divisor);
    return remainder < 0 ? remainder + divisor : remainder;
}
} // namespace

template <typename PP, typename Post>
PitchShifterPSOLAVoice<PP, Post>::PitchShifterPSOLAVoice (int slotIndex, float* sharedGrainBuffer, float* sharedWindowBuffer)
    : index (slotIndex)
    , scaleMask (chromaticMask)
    , grainBuffer (sharedGrainBuffer)
    , windowBuffer (sharedWindowBuffer)
    , postProcess (std::make_unique<Post>())
{
    grains.reserve (grainCapacity);

    channelBuffers.assign (static_cast<size_t> (this->numChannels), std::vector<float> (ProcessBlock::maxBlockSize, 0.0f));
}

template <typename PP, typename Post>
PitchShifterPSOLAVoice<PP, Post>::~PitchShifterPSOLAVoice() = default;

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    postProcess->prepare (newNumChannels, newSampleRate);
    channelBuffers.resize (static_cast<size_t> (std::max (newNumChannels, 0)), std::vector<float> (ProcessBlock::maxBlockSize, 0.0f));
    needsReset.store (true, std::memory_order_relaxed);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::reset()
{
    postProcess->reset();
    nextOutputPosition = 0;
    hasLastGrain = false;
    grains.clear();
    pendingAge = 0;
    correctionTime = 0.0;
    needsReset.store (false, std::memory_order_relaxed);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::setScale (const float* degrees, int numDegrees) noexcept
{
    uint32_t mask = 0;

    for (int i = 0; i < numDegrees; ++i)
        if (std::abs (degrees[i]) < largestCorrectedNote)
            mask |= 1u << positiveRemainder (std::lround (degrees[i]), pitchClasses);

    scaleMask.store (mask, std::memory_order_relaxed);
}

template <typename PP, typename Post>
const float* PitchShifterPSOLAVoice<PP, Post>::getChannelOutput (int channel) const noexcept
{
    if (channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return nullptr;

    return channelBuffers[static_cast<size_t> (channel)].data();
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::beginBlock (int numSamples) noexcept
{
    // The block before has been rendered on every channel that was processed; only now do
    // its grains move on, so that no channel count can keep them from ageing.
    age (pendingAge);

    if (needsReset.load (std::memory_order_relaxed))
        reset();

    removeFinishedGrains();

    block.enabled = enabled.load (std::memory_order_relaxed);
    block.mode = pitchShiftingMode.load (std::memory_order_relaxed);
    block.key = key.load (std::memory_order_relaxed);
    block.scaleMask = scaleMask.load (std::memory_order_relaxed);
    block.correctionAmount = correctionAmount.load (std::memory_order_relaxed);
    pendingAge = numSamples;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::age (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (auto& grain : grains)
    {
        grain.progress += grain.countIn (numSamples);
        grain.sourcePosition -= numSamples;
        grain.outputPosition -= numSamples;
    }

    correctionTime -= numSamples;
    pendingAge = 0;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::scheduleGrains (int numSamples, const Settings& settings, const std::vector<PitchMark>& marks, bool realTime, int twoN) noexcept
{
    if (! block.enabled)
        return;

    auto c = nextOutputPosition;
    size_t lastAtOrBefore = 0;

    while (c < numSamples && ! marks.empty())
    {
        const auto& mark = marks[chooseMark (marks, lastAtOrBefore, c, realTime)];
        const auto sourcePeriod = std::max (mark.period, 1);
        const auto period = mark.voiced ? targetPeriod (settings, sourcePeriod, c) : sourcePeriod;
        currentOutputPeriod = period;
        makeGrain (mark.voiced, mark.position, c, sourcePeriod, period, settings, twoN);
        c += period;
    }

    nextOutputPosition = std::max (c - numSamples, 0);
}

template <typename PP, typename Post>
size_t PitchShifterPSOLAVoice<PP, Post>::chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, int c, bool realTime) const noexcept
{
    // Output positions only grow within a block, so the search resumes where it stopped.
    while (lastAtOrBefore + 1 < marks.size() && marks[lastAtOrBefore + 1].position <= c)
        ++lastAtOrBefore;

    const auto chosen = lastAtOrBefore;

    // Reading behind the analysis, the slot may take a later mark: it is already known.
    if (! realTime && chosen + 1 < marks.size())
    {
        const auto distance = std::abs (static_cast<long> (marks[chosen].position) - c);
        const auto nextDistance = std::abs (static_cast<long> (marks[chosen + 1].position) - c);

        if (nextDistance < distance)
            return chosen + 1;
    }

    return chosen;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::removeFinishedGrains() noexcept
{
    if (hasLastGrain && grains.back().progress >= grains.back().length())
        hasLastGrain = false;

    grains.erase (std::remove_if (grains.begin(), grains.end(), [] (const Grain& grain)
                                  { return grain.progress >= grain.length(); }),
                  grains.end());
}

template <typename PP, typename Post>
int PitchShifterPSOLAVoice<PP, Post>::targetPeriod (const Settings& settings, int sourcePeriod, int c) noexcept
{
    const auto index = static_cast<size_t> (c);
    const auto fine = settings.fine.at (index);
    const auto pitch = settings.pitch.at (index);
    const auto mode = block.mode;

    if (mode == transposeMode)
    {
        const auto frequency = static_cast<float> (this->sampleRate / sourcePeriod);
        const auto sourceNote = frequencyToNote (frequency);
        const auto correction = scaleCorrection (sourceNote + pitch, settings, c);
        const auto ratio = static_cast<float> (std::pow (2.0, static_cast<double> ((correction + pitch + fine) / semitonesPerOctave)));
        return clampedPeriod (static_cast<double> (static_cast<float> (sourcePeriod) / ratio), sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    if (mode == flattenMode)
    {
        const auto correction = scaleCorrection (pitch, settings, c);
        const auto frequency = noteToFrequency (correction + pitch + fine);
        const auto period = frequency > 0.0f ? this->sampleRate / frequency : std::numeric_limits<double>::infinity();
        return clampedPeriod (static_cast<double> (static_cast<float> (period)), sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    return minimumOutputPeriod;
}

template <typename PP, typename Post>
float PitchShifterPSOLAVoice<PP, Post>::scaleCorrection (float x, const Settings& settings, double c) noexcept
{
    if (! (block.correctionAmount > 0.0f) || block.scaleMask == 0 || ! (std::abs (x) < largestCorrectedNote))
        return 0.0f;

    // The pitch class counts up from the key for notes below it too.
    const auto a = std::round (x);
    const auto m = positiveRemainder (static_cast<long> (a) - block.key, pitchClasses);
    const auto position = (x - a) + static_cast<float> (m);

    // The nearest degree, counting the scale's notes in the octaves above and below as well,
    // so a note near the top of the octave can reach the next root; on equal distance the
    // lower note wins.
    auto nearest = 0.0f;
    auto nearestDistance = std::numeric_limits<float>::infinity();

    for (int octave = -1; octave <= 1; ++octave)
    {
        for (int degree = 0; degree < pitchClasses; ++degree)
        {
            if ((block.scaleMask & (1u << degree)) == 0)
                continue;

            const auto candidate = static_cast<float> (degree + octave * pitchClasses);
            const auto distance = std::abs (position - candidate);

            if (distance < nearestDistance)
            {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }

    const auto target = (a - static_cast<float> (m) + nearest) - x;
    advanceCorrection (c);

    if (target != correctionTarget || std::isnan (target) || std::isnan (correctionTarget))
    {
        const auto seconds = settings.quantizeSpeed.at (static_cast<size_t> (std::max (c, 0.0)));
        const auto length = std::floor (static_cast<double> (seconds) * this->sampleRate);
        aimCorrection (target, length > 0.0 ? std::min (length, longestCorrectionGlide) : 0.0);
    }

    return static_cast<float> (correctionValue) * block.correctionAmount;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::advanceCorrection (double c) noexcept
{
    const auto elapsed = c - correctionTime;

    if (! (elapsed > 0.0))
        return;

    if (elapsed >= correctionRemaining)
    {
        correctionValue = correctionTarget;
        correctionRemaining = 0.0;
    }
    else
    {
        correctionValue += correctionStep * elapsed;
        correctionRemaining -= elapsed;
    }

    correctionTime = c;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::aimCorrection (float target, double length) noexcept
{
    correctionTarget = target;

    if (! std::isfinite (target))
        return;

    if (length <= 0.0)
    {
        correctionValue = target;
        correctionRemaining = 0.0;
        return;
    }

    correctionStep = (target - correctionValue) / length;
    correctionRemaining = length;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::makeGrain (bool voiced, int sourcePosition, int c, int sourcePeriod, int outputPeriod, const Settings& settings, int twoN) noexcept
{
    Grain grain;
    grain.voiced = voiced;
    grain.sourcePosition = sourcePosition;
    grain.sourcePeriod = sourcePeriod;
    grain.outputPosition = c;

    if (voiced)
    {
        const auto index = static_cast<size_t> (c);
        // A raised formant reads back at most the analysis length.
        const auto limit = static_cast<float> (twoN) / static_cast<float> (2 * sourcePeriod);
        const auto ratio = std::min (std::exp2 (settings.formant.at (index) / semitonesPerOctave), limit);
        grain.formantRatio = ratio > 0.0f ? ratio : 1.0f;

        const auto offset = static_cast<double> (sourcePeriod) * settings.stereo.at (index) * stereoOffsetScale;
        grain.stereoOffset = std::isnan (offset) ? 0 : roundToInteger (std::clamp (offset, -double (maximumOutputPeriod), double (maximumOutputPeriod)));
        grain.outputPeriod = outputPeriod;
        grain.nextOutputPeriod = outputPeriod;
    }
    else
    {
        grain.outputPeriod = sourcePeriod;
        grain.nextOutputPeriod = sourcePeriod;
        grain.formantRatio = 1.0f;
        grain.stereoOffset = 0;
    }

    // The pool is sized for a block of the shortest periods; past it grains are dropped.
    if (grains.size() >= grainCapacity)
        return;

    if (hasLastGrain)
        grains.back().nextOutputPeriod = grain.outputPeriod;

    grains.push_back (grain);
    hasLastGrain = true;
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::renderChannel (const float* readBase, float* output, int numSamples, int channel, const Settings* settings, bool realTime, int readableSpan, int baseOffset) noexcept
{
    if (! block.enabled || settings == nullptr || channel < 0 || static_cast<size_t> (channel) >= channelBuffers.size())
        return;

    auto* destination = channelBuffers[static_cast<size_t> (channel)].data();
    const auto count = static_cast<size_t> (numSamples);
    VectorOps::zero (destination, count);

    // Every channel renders the same grains; they move on when the next block begins.
    for (const auto& grain : grains)
        renderGrain (grain, readBase, destination, numSamples, channel, realTime, readableSpan, baseOffset);

    postProcess->process (destination, static_cast<unsigned> (numSamples), static_cast<unsigned> (channel), settings->postProcess);
    VectorOps::add (output, destination, output, count);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::renderGrain (const Grain& grain, const float* readBase, float* destination, int numSamples, int channel, bool realTime, int readableSpan, int baseOffset) noexcept
{
    const auto rising = grain.risingLength();
    const auto falling = grain.fallingLength();
    const auto progress = grain.progress;

    const auto count = grain.countIn (numSamples);

    if (count <= 0)
        return;

    // A raised formant reads the grain faster, so it starts further back; without enough
    // history the grain keeps the source's formant.
    auto ratio = grain.formantRatio;
    auto extra = static_cast<int> (std::ceil (std::max (ratio - 1.0f, 0.0f) * 2.0f * static_cast<float> (grain.sourcePeriod)));

    if (extra > baseOffset / 2)
    {
        ratio = 1.0f;
        extra = 0;
    }

    auto factor = static_cast<float> (grain.stereoOffset >= 0 ? channel : this->numChannels - channel);

    if (! realTime)
        factor -= centredStereoShift;

    const auto shift = roundToInteger (static_cast<double> (std::abs (grain.stereoOffset)) * factor);
    const auto start = std::max (grain.sourcePosition - extra - shift, -baseOffset);
    const auto tableSize = std::abs (shift) + extra + falling + rising;
    // Only what the history holds is read; beyond it the grain is silent.
    const auto readable = std::min (tableSize, readableSpan - start);

    if (readable <= 0)
        return;

    const auto n = static_cast<size_t> (count);
    const float* table = readBase + start;
    auto* target = destination + std::max (grain.outputPosition, 0);
    fillWindow (grain, count);

    if (ratio == 1.0f)
    {
        // Whole-sample positions: the interpolation reduces to the table's own samples.
        const auto direct = static_cast<size_t> (std::clamp (readable - progress, 0, count));
        multiplyAdd (table + progress, windowBuffer, target, target, direct);

        // Positions past the table's end take its last sample, unless the history ends there.
        if (direct < n && readable == tableSize)
            multiplyAddConstant (windowBuffer + direct, table[readable - 1], target + direct, target + direct, n - direct);

        return;
    }

    VectorOps::ramp (grainBuffer, n, static_cast<float> (progress) * ratio, ratio);
    linearInterpolate (grainBuffer, table, static_cast<uint64_t> (readable), grainBuffer, n);

    if (readable < tableSize)
    {
        const auto lastReadable = static_cast<double> (readable - 1) / ratio - progress;
        const auto firstSilent = static_cast<size_t> (std::clamp (std::floor (lastReadable) + 1.0, 0.0, static_cast<double> (count)));
        VectorOps::zero (grainBuffer + firstSilent, n - firstSilent);
    }

    multiplyAdd (grainBuffer, windowBuffer, target, target, n);
}

template <typename PP, typename Post>
void PitchShifterPSOLAVoice<PP, Post>::fillWindow (const Grain& grain, int count) noexcept
{
    const auto rising = grain.risingLength();
    const auto falling = grain.fallingLength();
    const auto progress = grain.progress;
    const auto n = static_cast<size_t> (count);

    // sin^2 rises from 0 to 1 over the rising half and falls back over the falling half;
    // the halves of neighbouring grains, sin^2 and cos^2, add up to one.
    if (progress > rising)
    {
        const auto step = static_cast<float> (halfPi / falling);
        sineSquaredRamp (windowBuffer, n, static_cast<float> (falling - rising + progress) * step, step);
    }
    else
    {
        const auto risingStep = static_cast<float> (halfPi / rising);
        const auto split = static_cast<size_t> (std::min (count, rising - progress));
        sineSquaredRamp (windowBuffer, split, static_cast<float> (progress) * risingStep, risingStep);
        sineSquaredRamp (windowBuffer + split, n - split, halfPiSingle, halfPiSingle / static_cast<float> (falling));
    }
}

template class PitchShifterPSOLAVoice<VoicePostProcessParameters, VoicePostProcess>;
