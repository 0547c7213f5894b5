#include "ShifterTestSignals.h"

#include <gtest/gtest.h>

// Plain, unoptimised models of the shifter's rules (pitch marks, grain scheduling, grain
// rendering, the delay line's ring), run beside the real code on random marks, settings
// and block sizes. They guard the fast paths: the fractional reads run as short filters,
// the window polynomial, the contiguous delay read.
namespace
{
using namespace ShifterTesting;
using Voice = Shifter::Voice;

constexpr double halfPi = juce::MathConstants<double>::halfPi;
constexpr int guard = Shifter::historyGuard;
// A part with no delay setting still leaves the post-processing this many samples late.
constexpr int chainDelay = 129;

// A deterministic source for any sample time; silence before time 0.
float sourceAt (long time)
{
    if (time < 0)
        return 0.0f;

    const auto t = static_cast<double> (time);
    return static_cast<float> (std::sin (0.013 * t) + 0.5 * std::sin (0.0711 * t + 1.0) + 0.001 * static_cast<double> (time % 97));
}

float lagrange (float x, float y0, float y1, float y2, float y3)
{
    return y1 + x * (y2 - y1 - ((1.0f - x) / 6.0f) * (x * (y3 - y0 - 3.0f * (y2 - y1)) + 2.0f * y0 - 3.0f * y1 + y3));
}

//==============================================================================
struct ReferenceGrain
{
    bool voiced;
    double source, period, output, outputPeriod, nextOutputPeriod;
    float ratio;
    float offset;
    // The level at the start, at the peak and at the end, moving linearly in between.
    double startLevel = 1.0, peakLevel = 1.0, endLevel = 1.0;

    double rising() const { return std::min (outputPeriod, period); }
    double falling() const { return std::min (nextOutputPeriod, period); }
    double end() const { return output + rising() + falling(); }
};

// One slot without scale correction, grain by grain as the rules state them.
struct ReferenceSlot
{
    ReferenceSlot (double sampleRate, int pitchMode, bool readsCurrentInput, int channels)
        : rate (sampleRate)
        , mode (pitchMode)
        , realTime (readsCurrentInput)
        , numChannels (channels)
    {
    }

    double rate;
    int mode;
    bool realTime;
    int numChannels;
    std::vector<ReferenceGrain> grains;
    double next = 0.0;
    int last = -1;
    bool started = false;
    bool lastVoiced = false;
    double lastPeakLevel = 1.0;

    // How far behind its output a grain reads its mark: a few samples in real-time mode,
    // half the period of note 36 otherwise.
    double lag() const { return realTime ? 3.0 : std::ceil (0.5 * rate / static_cast<double> (8.175799f * std::exp (0.057762265f * 36.0f))); }

    // Output positions and periods keep to a grid of 2^-20 sample, on which they add up
    // exactly.
    static double onGrid (double position) { return std::round (position * 1048576.0) / 1048576.0; }

    // The start of a block: what the block before moved on, and the finished grains gone.
    void begin (int previousBlock)
    {
        std::vector<ReferenceGrain> kept;

        for (size_t k = 0; k < grains.size(); ++k)
        {
            auto grain = grains[k];
            grain.source -= previousBlock;
            grain.output -= previousBlock;

            if (grain.end() <= 0.0)
            {
                last = static_cast<int> (k) == last ? -1 : last;
                continue;
            }

            last = static_cast<int> (k) == last ? static_cast<int> (kept.size()) : last;
            kept.push_back (grain);
        }

        grains = kept;
        next = std::max (next - previousBlock, 0.0);
    }

    void schedule (int n, const std::vector<PitchMark>& marks, const VoiceSettings& s, int twoN)
    {
        auto c = next;

        // A chain starts a lag after the first mark it can use.
        if (! started)
        {
            const auto first = std::find_if (marks.begin(), marks.end(), [&] (const PitchMark& mark)
                                             { return mark.position + lag() >= c; });

            if (first == marks.end())
                return;

            c = onGrid (first->position) + lag();
            started = true;
        }

        while (c < n)
        {
            // The last mark at or before the wanted one (a sample later in real-time mode);
            // off real-time mode the next one instead when it is strictly nearer, with the
            // period and voicing of the one before where it lies past the grain's own output
            // position.
            const auto wanted = c - lag() + (realTime ? 1.0 : 0.0);
            size_t m = 0;

            for (size_t k = 0; k < marks.size(); ++k)
                if (marks[k].position <= wanted)
                    m = k;

            auto mark = marks[m];

            if (! realTime && m + 1 < marks.size() && std::abs (marks[m + 1].position - wanted) < std::abs (marks[m].position - wanted) - 1.0e-6)
            {
                mark.position = marks[m + 1].position;

                if (mark.position <= c)
                    mark = marks[m + 1];
            }

            const auto at = static_cast<size_t> (c);
            auto period = mark.period;

            if (mark.voiced)
            {
                const auto shift = s.pitch.at (at) + s.fine.at (at);
                const auto exact = mode == 0 ? mark.period / std::exp2 (static_cast<double> (shift) / 12.0)
                                             : rate / static_cast<double> (8.175799f * std::exp (0.057762265f * shift));
                period = onGrid (std::clamp (exact, 6.0, 65536.0));
            }

            ReferenceGrain grain{ mark.voiced, mark.position, mark.period, c, period, period, 1.0f, 0.0f };

            if (mark.voiced)
            {
                grain.ratio = std::min (std::exp2 (s.formant.at (at) / 12.0f), static_cast<float> (twoN / (2.0 * mark.period)));
                grain.offset = static_cast<float> (mark.period) * s.stereo.at (at) * 0.5f;

                // Behind the analysis a grain rising over less than its period starts that
                // much later, so that it peaks on the next mark.
                if (! realTime)
                    grain.source += mark.period - grain.rising();
            }

            // Below its source a grain is raised to keep the source's power: with nothing to
            // weigh, as grains that do not overlap carry three quarters of it over their
            // length, spread over their output period but at most over their own length or
            // 20 ms, whichever is longer.
            const auto below = grain.voiced && grain.outputPeriod > grain.period;
            const auto length = grain.rising() + grain.falling();
            const auto belowLevel = std::clamp (std::sqrt (std::min (grain.outputPeriod, std::max (length, 0.02 * rate)) / (0.75 * std::max (length, 1.0))), 1.0, 4.0);

            // A grain already falling when the next is made keeps its fall and its level;
            // otherwise the pair moves together to the new grain's level.
            if (last >= 0 && grains[static_cast<size_t> (last)].outputPeriod <= grains[static_cast<size_t> (last)].period)
            {
                auto& before = grains[static_cast<size_t> (last)];
                before.nextOutputPeriod = grain.outputPeriod;
                grain.startLevel = before.peakLevel;

                if (before.voiced && grain.voiced)
                    grain.peakLevel = below ? belowLevel : 1.0;

                grain.endLevel = grain.peakLevel;
                before.endLevel = grain.peakLevel;
            }
            else if (below)
            {
                grain.peakLevel = belowLevel;
                grain.startLevel = lastVoiced ? lastPeakLevel : belowLevel;
                grain.endLevel = belowLevel;
            }
            else if (lastVoiced && grain.voiced)
            {
                grain.startLevel = lastPeakLevel;
            }

            // The grain made last, whether it still sounds or not.
            lastVoiced = grain.voiced;
            lastPeakLevel = grain.peakLevel;

            grains.push_back (grain);
            last = static_cast<int> (grains.size()) - 1;
            c += onGrid (period);
        }

        next = c;
    }

    // Adds this block's output of one channel into out; readBase[p] is source position p.
    void render (const float* readBase, double* out, int n, int channel, int readableSpan, int baseOffset) const
    {
        for (const auto& g : grains)
        {
            auto ratio = g.ratio;
            auto extra = static_cast<int> (std::ceil (std::max (ratio - 1.0f, 0.0f) * 2.0f * static_cast<float> (g.period)));

            if (extra > baseOffset / 2)
            {
                ratio = 1.0f;
                extra = 0;
            }

            auto factor = static_cast<double> (g.offset >= 0.0f ? channel : numChannels - channel);

            if (! realTime)
                factor -= 0.5;

            const auto shift = std::abs (g.offset) * factor;
            const auto first = std::max (0.0, std::ceil (g.output));
            const auto end = std::min (static_cast<double> (n), std::ceil (g.end()));
            const auto start = g.source - extra - shift + (first - g.output) * ratio;
            const auto lastPosition = start + (end - first - 1.0) * ratio;
            const auto tableStart = std::max (std::floor (start), static_cast<double> (-baseOffset));
            const auto tableEnd = std::min (static_cast<double> (readableSpan), std::floor (lastPosition) + 2.0);

            for (auto j = first; j < end; ++j)
            {
                const auto time = j - g.output;
                const auto position = g.source - extra - shift + time * ratio;
                const auto phase = time < g.rising() ? time * (halfPi / g.rising()) : halfPi + (time - g.rising()) * (halfPi / g.falling());
                auto value = 0.0;

                if (ratio == 1.0f)
                {
                    // Four-point Lagrange between the samples around the position, where all
                    // four lie in the history.
                    const auto whole = std::floor (position);

                    if (whole - 1.0 >= -baseOffset && whole + 2.0 <= readableSpan - 1.0)
                    {
                        const auto at = [&] (double p)
                        { return readBase[static_cast<long> (p)]; };
                        value = lagrange (static_cast<float> (position - whole), at (whole - 1.0), at (whole), at (whole + 1.0), at (whole + 2.0));
                    }
                }
                else if (position <= readableSpan - 1.0 && tableEnd > tableStart)
                {
                    // Linear between the samples of the grain's table; past its ends, its
                    // first or last sample.
                    const auto inTable = position - tableStart;
                    const auto lastIndex = tableEnd - tableStart - 1.0;
                    const auto at = [&] (double p)
                    { return static_cast<double> (readBase[static_cast<long> (tableStart + p)]); };

                    if (inTable < 0.0)
                        value = at (0.0);
                    else if (inTable >= lastIndex)
                        value = at (lastIndex);
                    else
                        value = at (std::floor (inTable)) + (inTable - std::floor (inTable)) * (at (std::floor (inTable) + 1.0) - at (std::floor (inTable)));
                }

                const auto level = time < g.rising() ? g.startLevel + (g.peakLevel - g.startLevel) * time / g.rising() : g.peakLevel + (g.endLevel - g.peakLevel) * (time - g.rising()) / g.falling();
                out[static_cast<size_t> (j)] += level * std::pow (std::sin (phase), 2.0) * value;
            }
        }
    }
};

struct SlotCase
{
    bool realTime;
    int mode;
    int numChannels;
    float pitch;   // semitones in Transpose, a note in Flatten
    float formant; // semitones
    float stereo;
    int meanPeriod; // of the marks
};

class ShifterSlotReference : public testing::TestWithParam<SlotCase>
{
};

TEST_P (ShifterSlotReference, MakesAndRendersTheGrainsTheRulesDescribe)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto analysisLength = PitchTracking::analysisLengthFor (rate);
    const auto twoN = 2 * analysisLength;
    const auto lag = c.realTime ? twoN : analysisLength;
    const auto baseOffset = guard + lag;
    constexpr int blocks = 80;
    constexpr int longestBlock = 700;

    std::vector<float> grainScratch (ProcessBlock::maxBlockSize), windowScratch (ProcessBlock::maxBlockSize);
    Voice slot (0, grainScratch.data(), windowScratch.data());
    slot.prepare (c.numChannels, rate);
    slot.setPitchShiftingMode (c.mode);
    ReferenceSlot reference{ rate, c.mode, c.realTime, c.numChannels };

    juce::Random random (c.meanPeriod + c.mode);
    std::vector<PitchMark> allMarks;
    auto t = static_cast<double> (-2L * twoN);

    while (t < static_cast<double> (blocks * longestBlock + twoN))
    {
        const auto period = c.meanPeriod * (0.5 + random.nextDouble());
        allMarks.push_back ({ random.nextInt (4) != 0, t, period });
        t += period;
    }

    std::vector<float> pitch (ProcessBlock::maxBlockSize), formant (pitch), stereo (pitch), fine (pitch);
    VoiceSettings settings;
    settings.pitch = { 0.0f, pitch.data(), true };
    settings.formant = { 0.0f, formant.data(), true };
    settings.stereo = { 0.0f, stereo.data(), true };
    settings.fine = { 0.0f, fine.data(), true };
    settings.quantizeSpeed = Harness::fixed (0.0f);
    settings.postProcess.volume = Harness::fixed (0.0f);
    settings.postProcess.pan = Harness::fixed (0.0f);
    settings.postProcess.delay = Harness::fixed (0.0f);
    settings.postProcess.amplitude = Harness::fixed (1.0f);

    const auto channels = static_cast<size_t> (c.numChannels);
    std::vector<std::vector<float>> actual (channels);
    std::vector<std::vector<double>> expected (channels, std::vector<double> (blocks * longestBlock + chainDelay, 0.0));
    long blockStart = 0;
    auto previousBlock = 0;

    for (int block = 0; block < blocks; ++block)
    {
        const auto n = 1 + random.nextInt (longestBlock);
        const auto span = n + twoN; // source positions the history holds from the read base on

        for (int i = 0; i < n; ++i)
        {
            pitch[static_cast<size_t> (i)] = c.pitch + 6.0f * (random.nextFloat() - 0.5f);
            formant[static_cast<size_t> (i)] = c.formant + 4.0f * (random.nextFloat() - 0.5f);
            stereo[static_cast<size_t> (i)] = c.stereo * random.nextFloat();
            fine[static_cast<size_t> (i)] = random.nextFloat() - 0.5f;
        }

        std::vector<PitchMark> marks;
        const auto horizon = c.realTime ? n : analysisLength;

        for (const auto& mark : allMarks)
        {
            const auto position = mark.position - static_cast<double> (blockStart);

            if (position >= -twoN && position < horizon)
                marks.push_back ({ mark.voiced, position, mark.period });
        }

        slot.beginBlock (n);
        reference.begin (previousBlock);
        // The grains are made with no source, so that the part is not levelled against it.
        slot.scheduleGrains (ShifterBlock{ n, c.realTime, {}, twoN }, settings, marks);
        reference.schedule (n, marks, settings, twoN);

        const auto& grains = slot.getGrains();
        ASSERT_EQ (grains.size(), reference.grains.size()) << "block " << block;

        for (size_t k = 0; k < grains.size(); ++k)
        {
            const auto& a = grains[k];
            const auto& e = reference.grains[k];
            ASSERT_EQ (a.voiced, e.voiced);
            ASSERT_DOUBLE_EQ (a.sourcePosition, e.source);
            ASSERT_DOUBLE_EQ (a.sourcePeriod, e.period);
            ASSERT_DOUBLE_EQ (a.outputPosition, e.output) << "block " << block << " grain " << k;
            ASSERT_DOUBLE_EQ (a.outputPeriod, e.outputPeriod) << "block " << block << " grain " << k;
            ASSERT_DOUBLE_EQ (a.nextOutputPeriod, e.nextOutputPeriod);
            ASSERT_FLOAT_EQ (a.formantRatio, e.ratio);
            ASSERT_FLOAT_EQ (a.stereoOffset, e.offset);
        }

        // readBase[p] is the input at block sample p, N samples earlier off real-time mode.
        std::vector<float> history (static_cast<size_t> (baseOffset + span));

        for (size_t j = 0; j < history.size(); ++j)
            history[j] = sourceAt (blockStart - (c.realTime ? 0 : analysisLength) + static_cast<long> (j) - baseOffset);

        const float* readBase = history.data() + baseOffset;

        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            std::vector<float> out (static_cast<size_t> (n), 0.0f);
            slot.renderChannel (ShifterBlock{ n, c.realTime, { readBase, -baseOffset, span - 1 }, twoN }, out.data(), channel, &settings);
            auto& channelOut = actual[static_cast<size_t> (channel)];
            channelOut.insert (channelOut.end(), out.begin(), out.end());
            reference.render (readBase, expected[static_cast<size_t> (channel)].data() + blockStart + chainDelay, n, channel, span, baseOffset);
        }

        previousBlock = n;
        blockStart += n;
    }

    for (size_t channel = 0; channel < channels; ++channel)
        for (size_t i = 0; i < actual[channel].size(); ++i)
            ASSERT_NEAR (actual[channel][i], expected[channel][i], 2.0e-4) << "channel " << channel << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, ShifterSlotReference, testing::Values (SlotCase{ false, 0, 2, 0.0f, 0.0f, 0.0f, 200 }, SlotCase{ true, 0, 2, 7.0f, 0.0f, 1.0f, 331 }, SlotCase{ false, 0, 2, -5.0f, 12.0f, -1.0f, 200 }, SlotCase{ true, 0, 2, 19.0f, -7.0f, -0.7f, 37 }, SlotCase{ false, 0, 1, 12.0f, 30.0f, 1.0f, 900 }, SlotCase{ true, 0, 2, -12.0f, 30.0f, 0.3f, 900 }, SlotCase{ false, 1, 2, 69.0f, 5.0f, 0.5f, 300 }, SlotCase{ true, 1, 2, 40.0f, 0.0f, -1.0f, 120 }, SlotCase{ false, 0, 1, 0.0f, 0.0f, 0.0f, 20 }));

//==============================================================================
// One channel of the delay, as its ring and four-point read are described.
struct ReferenceDelay
{
    explicit ReferenceDelay (double rate)
        : sampleRate (static_cast<float> (rate))
    {
        const auto longest = static_cast<int> (static_cast<float> (rate) * 250.0f * 0.001f);
        capacity = (std::max (1, longest) + 3) / 4 * 4 + 64;
        samples.assign (static_cast<size_t> (capacity + 4), 0.0f);
    }

    void process (float* x, int k, const float* delayMs)
    {
        std::vector<float> out (static_cast<size_t> (k));

        for (int i = 0; i < k; ++i)
        {
            const auto delay = std::clamp (delayMs[i] * 0.001f * sampleRate, 64.0f, static_cast<float> (capacity - k));
            const auto whole = static_cast<int> (delay);
            auto position = readIndex + i - whole - 64;

            if (position < 4)
                position += capacity;

            const auto at = [this] (int index)
            { return samples[static_cast<size_t> (index)]; };
            out[static_cast<size_t> (i)] = lagrange (delay - static_cast<float> (whole), at (position), at (position - 1), at (position - 2), at (position - 3));
        }

        readIndex = (readIndex + k) % capacity;

        if (writeIndex + k <= capacity + 4)
        {
            std::copy (x, x + k, samples.begin() + writeIndex);
            writeIndex += k;
        }
        else
        {
            const auto head = capacity + 4 - writeIndex;
            std::copy (x, x + head, samples.begin() + writeIndex);
            std::copy (x + head, x + k, samples.begin() + 4);
            std::copy (samples.begin() + capacity, samples.begin() + capacity + 4, samples.begin());
            writeIndex += k - capacity;
        }

        std::copy (out.begin(), out.end(), x);
    }

    float sampleRate;
    int capacity = 0;
    std::vector<float> samples;
    int writeIndex = 4;
    int readIndex = 4;
};

class DelayLineReference : public testing::TestWithParam<double>
{
};

TEST_P (DelayLineReference, ReadsAndWritesItsRingAsDescribed)
{
    const auto rate = GetParam();
    DelayLine line;
    line.prepare (1, rate);
    ReferenceDelay reference (rate);
    ASSERT_EQ (line.getCapacity(), reference.capacity);

    juce::Random random (5);
    std::vector<float> delayMs (DelayLine::maxChunk), actual (delayMs), expected (delayMs);
    auto constant = false;

    // Runs of constant and of moving delays up to the longest setting, 200 ms.
    for (int chunk = 0; chunk < 3000; ++chunk)
    {
        const auto k = 1 + random.nextInt (static_cast<int> (DelayLine::maxChunk));
        constant = chunk % 50 == 0 ? ! constant : constant;
        const auto held = 200.0f * random.nextFloat();

        for (size_t i = 0; i < static_cast<size_t> (k); ++i)
        {
            delayMs[i] = constant ? held : 200.0f * random.nextFloat();
            actual[i] = expected[i] = random.nextFloat() - 0.5f;
        }

        DelayLineParameters parameters;
        parameters.delayMs = { 0.0f, delayMs.data(), true };
        line.process (actual.data(), static_cast<unsigned> (k), 0, parameters);
        reference.process (expected.data(), k, delayMs.data());

        for (size_t i = 0; i < static_cast<size_t> (k); ++i)
            ASSERT_EQ (actual[i], expected[i]) << "chunk " << chunk << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, DelayLineReference, testing::Values (22050.0, 44100.0, 48000.0, 96000.0));

//==============================================================================
// The first channel's analysis: ring, tracker, smoothed pitch and mark placement.
struct ReferenceAnalysis
{
    explicit ReferenceAnalysis (double r)
        : rate (r)
        , length (PitchTracking::analysisLengthFor (r))
        , ring (static_cast<size_t> (length), 0.0f)
    {
        tracker.prepare (1, r);
    }

    void frame()
    {
        tracker.process (ring.data(), static_cast<unsigned> (length), ProcessBlockParameters{});
        const auto pitch = tracker.getPitch();
        heard = pitch > 20.0f && pitch < 96.0f;

        if (heard && pitch != smoothed.getTarget())
            smoothed.postTarget (pitch);
    }

    // The loudest eighth of a period on either side, within a quarter period of where the
    // pitch puts the next mark, counting less towards the reach's edges; between samples by
    // a parabola.
    double pulse (const std::vector<float>& input, long blockStart, int delay, double expected, double period) const
    {
        const auto x = [&] (long p)
        {
            const auto t = blockStart + p - delay;
            return t >= 0 && t < static_cast<long> (input.size()) ? static_cast<double> (input[static_cast<size_t> (t)]) : 0.0;
        };
        expected = std::round (expected * 1024.0) / 1024.0;
        const auto half = std::max (1, static_cast<int> (period * 0.125));
        const auto reach = static_cast<int> (period * 0.25);
        const auto centre = std::lround (expected);
        std::vector<double> scores;
        // Weighed about the mean of the period around the expected place.
        double sum = 0.0;
        const auto periodFirst = centre - static_cast<long> (0.5 * period);
        const auto periodLength = std::max (static_cast<long> (period), 1L);

        for (auto i = periodFirst; i < periodFirst + periodLength; ++i)
            sum += x (i);

        const auto mean = sum / static_cast<double> (periodLength);
        const auto y = [&] (long p)
        { return static_cast<double> (static_cast<float> (x (p))) - mean; };
        // A running sum, as the energies are compared to the last bit.
        double energy = 0.0;

        for (auto i = centre - reach - half; i <= centre - reach + half; ++i)
            energy += y (i) * y (i);

        for (auto k = centre - reach; k <= centre + reach; ++k)
        {
            if (k > centre - reach)
            {
                const auto entering = y (k + half);
                const auto leaving = y (k - half - 1);
                energy += entering * entering - leaving * leaving;
            }

            const auto distance = (static_cast<double> (k) - expected) / (reach + 1);
            scores.push_back (energy * (1.0 - 0.5 * distance * distance));
        }

        const auto best = static_cast<size_t> (std::max_element (scores.begin(), scores.end()) - scores.begin());

        if (! (scores[best] > 0.0))
            return expected;

        const auto position = static_cast<double> (centre - reach + static_cast<long> (best));

        if (best == 0 || best + 1 == scores.size())
            return position;

        const auto curvature = scores[best - 1] - 2.0 * scores[best] + scores[best + 1];
        return curvature < 0.0 ? position + std::round (std::clamp (0.5 * (scores[best - 1] - scores[best + 1]) / curvature, -0.5, 0.5) * 1024.0) / 1024.0 : position;
    }

    void block (const std::vector<float>& input, long start, int n, bool realTime)
    {
        const float* x = input.data() + start;
        std::vector<float> s (static_cast<size_t> (n));
        std::vector<bool> heardAt (static_cast<size_t> (n));

        // The smoothed pitch restarts right after each frame.
        for (int i = 0; i < n; ++i)
        {
            bool changed = false;
            s[static_cast<size_t> (i)] = *smoothed.render (1, changed);
            heardAt[static_cast<size_t> (i)] = heard;
            ring[static_cast<size_t> (writePosition)] = x[i];

            if (++writePosition == length)
            {
                writePosition = 0;
                frame();
                smoothed.restart (static_cast<uint64_t> (std::floor (rate * static_cast<double> (0.015f))));
            }
        }

        const auto lag = static_cast<int> (std::ceil (0.5 * rate / static_cast<double> (8.175799f * std::exp (0.057762265f * 36.0f))));
        const auto delay = length - 129 - lag;
        auto d = marks.empty() ? static_cast<double> (-length) : marks.back().position;

        for (;;)
        {
            d += period;

            if (d >= 0.0 && d < n)
            {
                const auto note = s[static_cast<size_t> (d)];
                voiced = note >= 36.0f;
                period = std::clamp (rate / (8.175799f * std::exp (0.057762265f * note)), 1.0, 1048576.0);

                // The period to a pulse, and in real-time mode the pitch's own, is taken on a
                // grid of 1/1024 sample.
                if (voiced && heardAt[static_cast<size_t> (d)] && ! realTime)
                    period = std::round ((pulse (input, start, delay, d + period, period) - d) * 1024.0) / 1024.0;
                else if (realTime)
                    period = std::round (period * 1024.0) / 1024.0;
            }
            else if (realTime ? d >= n : d >= length)
            {
                break;
            }

            marks.push_back ({ voiced, d, period });
        }

        std::vector<PitchMark> kept;

        for (auto mark : marks)
        {
            mark.position -= n;

            if (mark.position >= -2 * length && mark.position < 0)
                kept.push_back (mark);
        }

        marks = kept;
    }

    double rate;
    int length;
    PitchTracking tracker;
    std::vector<float> ring;
    int writePosition = 0;
    LinearRamp smoothed{ 57.0f };
    double period = 200.0;
    bool voiced = false;
    bool heard = false;
    std::vector<PitchMark> marks;
};

struct AnalysisCase
{
    double sampleRate;
    bool realTime;
};

class ShifterAnalysisReference : public testing::TestWithParam<AnalysisCase>
{
};

TEST_P (ShifterAnalysisReference, LaysTheMarksTheRulesDescribe)
{
    const auto& c = GetParam();
    Harness harness (c.sampleRate, 1);
    harness.shifter->setRealTime (c.realTime);
    ReferenceAnalysis reference (c.sampleRate);

    // Notes inside, below the voiced range and above the accepted range, with vibrato.
    auto input = vowel (50.0, c.sampleRate, static_cast<size_t> (c.sampleRate * 0.4), 30.0);

    for (const auto note : { 62.0, 34.0, 99.0, 70.0 })
    {
        const auto more = vowel (note, c.sampleRate, static_cast<size_t> (c.sampleRate * 0.3), 50.0);
        input.insert (input.end(), more.begin(), more.end());
    }

    juce::Random random (3);
    std::vector<float> block (ProcessBlock::maxBlockSize);

    for (size_t start = 0, blocks = 0; start < input.size(); ++blocks)
    {
        const auto longest = blocks % 7 == 0 ? ProcessBlock::maxBlockSize : 300;
        const auto n = static_cast<unsigned> (std::min<size_t> (1 + static_cast<size_t> (random.nextInt (longest)), input.size() - start));
        std::copy (input.begin() + static_cast<long> (start), input.begin() + static_cast<long> (start + n), block.begin());
        harness.shifter->process (block.data(), n, 0, harness.settings);
        reference.block (input, static_cast<long> (start), static_cast<int> (n), c.realTime);
        start += n;

        ASSERT_EQ (harness.shifter->getPitchTarget(), reference.smoothed.getTarget()) << "block " << blocks;
        const auto& marks = harness.shifter->getMarks();
        ASSERT_EQ (marks.size(), reference.marks.size()) << "block " << blocks;

        for (size_t k = 0; k < marks.size(); ++k)
        {
            ASSERT_EQ (marks[k].voiced, reference.marks[k].voiced) << "block " << blocks << " mark " << k;
            ASSERT_EQ (marks[k].position, reference.marks[k].position);
            ASSERT_EQ (marks[k].period, reference.marks[k].period);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndTimings, ShifterAnalysisReference, testing::Values (AnalysisCase{ 22050.0, false }, AnalysisCase{ 44100.0, false }, AnalysisCase{ 44100.0, true }, AnalysisCase{ 96000.0, true }));
} // namespace
