#include "engine/postprocess/DoubleFilter.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"
#include "engine/filters/BiquadCoefficients.h"

#include <algorithm>
#include <cmath>

namespace
{
// The control sweeps a note range of this width; the low-pass sits 0.15 of it above note 0
// at control 0 and the high-pass 0.08 of it above note 0 at control 0.5.
constexpr float controlNoteRange = 254.0f;
constexpr float controlSlope = 0.8f;
constexpr float lowPassOffset = 0.15f;
constexpr float highPassOffset = 0.08f;
constexpr float controlMiddle = 0.5f;

// The section notes as note = noteScale * control + noteOffset.
constexpr float noteScale = controlNoteRange * controlSlope;
constexpr float lowPassNoteOffset = controlNoteRange * lowPassOffset;
constexpr float highPassNoteOffset = controlNoteRange * (highPassOffset - controlSlope * controlMiddle);

float clampCutoff (float frequency, double sampleRate) noexcept
{
    const auto highest = static_cast<float> (sampleRate) / DoubleFilter::highestCutoffDivisor;
    return std::clamp (frequency, DoubleFilter::lowestCutoff, highest);
}

/** A step of the control glides with stages this slow (see ValueGlide). */
constexpr double sweepStageSeconds = 0.00075;

/** The damping of both sections' state-variable form: 1 / Q. */
const double sweptDamping = 1.0 / std::pow (10.0, DoubleFilter::sectionResonanceDb / 20.0);

float noteToCutoff (float note, double sampleRate) noexcept
{
    return clampCutoff (noteZeroFrequency * std::exp (logFrequencyPerNote * note), sampleRate);
}
} // namespace

DoubleFilter::DoubleFilter() = default;

float DoubleFilter::lowPassCutoff (float control, double rate) noexcept
{
    return noteToCutoff (noteScale * control + lowPassNoteOffset, rate);
}

float DoubleFilter::highPassCutoff (float control, double rate) noexcept
{
    return noteToCutoff (noteScale * control + highPassNoteOffset, rate);
}

void DoubleFilter::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    highPass.prepare (newNumChannels, newSampleRate);
    lowPass.prepare (newNumChannels, newSampleRate);
    channelSweeps.assign (static_cast<size_t> (std::max (newNumChannels, 0)), ChannelSweep{});

    for (auto& channel : channelSweeps)
        channel.control.prepare (newSampleRate, sweepStageSeconds);
}

void DoubleFilter::reset()
{
    highPass.reset();
    lowPass.reset();

    for (unsigned channel = 0; channel < channelSweeps.size(); ++channel)
        resetChannel (channel);
}

void DoubleFilter::resetChannel (unsigned channel) noexcept
{
    highPass.resetChannel (channel);
    lowPass.resetChannel (channel);

    if (channel < channelSweeps.size())
    {
        auto& sweep = channelSweeps[channel];
        sweep.control.reset();
        sweep.sweeping = false;
        sweep.high = {};
        sweep.low = {};
    }
}

void DoubleFilter::process (float* samples, unsigned numSamples, unsigned channel, const DoubleFilterParameters& parameters) noexcept
{
    if (parameters.control == nullptr || numSamples == 0)
        return;

    if (sweeps (parameters, numSamples, channel))
    {
        sweep (samples, numSamples, channel, parameters.control);
        return;
    }

    const auto sections = sectionsFor (parameters.control[0]);

    // One pass through both sections: the same output as two calls, in about 60% of the time.
    BiquadFilter::processInSeries (highPass, sections.highPass, lowPass, sections.lowPass, samples, numSamples, channel);
}

void DoubleFilter::addTo (BiquadStreams& streams, float* samples, unsigned numSamples, unsigned channel, const DoubleFilterParameters& parameters) noexcept
{
    if (parameters.control == nullptr || numSamples == 0)
        return;

    // A swept call runs at once; finishStreams then changes nothing.
    if (sweeps (parameters, numSamples, channel))
    {
        sweep (samples, numSamples, channel, parameters.control);
        return;
    }

    const auto sections = sectionsFor (parameters.control[0]);
    BiquadFilter::addInSeries (streams, highPass, sections.highPass, lowPass, sections.lowPass, samples, numSamples, channel);
}

void DoubleFilter::finishStreams (unsigned channel) noexcept
{
    BiquadFilter::finishInSeries (highPass, lowPass, channel);
}

bool DoubleFilter::sweeps (const DoubleFilterParameters& parameters, unsigned numSamples, unsigned channel) noexcept
{
    if (channel >= channelSweeps.size())
        return false;

    auto& state = channelSweeps[channel];
    const auto control = parameters.control[0];

    if (! VectorOps::holdsOneValue (parameters.control, numSamples) || ! state.control.restsOn (control))
        return true;

    // At rest where the sweep left it: the direct form goes on from the swept sections'
    // last inputs and outputs, designed for the cutoffs they ended on.
    if (state.sweeping)
    {
        highPass.seedMemory (channel, highPassCutoff (control, sampleRate), sectionResonanceDb, 0.0f, state.high.memory);
        lowPass.seedMemory (channel, lowPassCutoff (control, sampleRate), sectionResonanceDb, 0.0f, state.low.memory);
        state.sweeping = false;
    }

    return false;
}

void DoubleFilter::sweep (float* samples, unsigned numSamples, unsigned channel, const float* control) noexcept
{
    auto& state = channelSweeps[channel];

    // The swept sections take over from the direct form as it was designed at the last
    // control it followed; before any, both start from rest.
    if (! state.sweeping)
    {
        float memory[BiquadCascade::delayValuesPerSection];
        const auto last = state.control.hasValue() ? state.control.current() : control[0];
        highPass.readMemory (channel, memory);
        state.high.takeOver (memory, highPassCutoff (last, sampleRate), sampleRate, true);
        lowPass.readMemory (channel, memory);
        state.low.takeOver (memory, lowPassCutoff (last, sampleRate), sampleRate, false);
        state.sweeping = true;
    }

    const auto run = static_cast<unsigned> (glided.size);

    for (unsigned start = 0; start < numSamples && run > 0; start += run)
    {
        const auto count = std::min (run, numSamples - start);
        state.control.process (control + start, glided.data, static_cast<int> (count));

        for (unsigned i = 0; i < count; ++i)
        {
            const auto c = glided.data[i];
            const auto high = state.high.step (samples[start + i], highPassCutoff (c, sampleRate), sampleRate, true);
            samples[start + i] = state.low.step (high, lowPassCutoff (c, sampleRate), sampleRate, false);
        }
    }

    // A tail this small is already inaudible; cleared, it never reaches denormals when
    // flush-to-zero is off, however long a modulated control sweeps over silence.
    constexpr double inaudible = 1.0e-30;

    for (auto* section : { &state.high, &state.low })
        if (std::abs (section->first) < inaudible && std::abs (section->second) < inaudible)
            section->first = section->second = 0.0;
}

namespace
{
/** The integrator gain and the three factors of a trapezoidal state-variable section. */
struct SweptCoefficients
{
    double g, a1, a2, a3;
};

SweptCoefficients sweptCoefficients (float cutoff, double sampleRate) noexcept
{
    const auto g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const auto a1 = 1.0 / (1.0 + g * (g + sweptDamping));
    return { g, a1, g * a1, g * g * a1 };
}

/** One sample of a section: advances the integrators and returns the output. */
double sweptStep (double& first, double& second, double x, const SweptCoefficients& k, bool highPass) noexcept
{
    const auto v3 = x - second;
    const auto band = k.a1 * first + k.a2 * v3;
    const auto low = second + k.a2 * first + k.a3 * v3;
    first = 2.0 * band - first;
    second = 2.0 * low - second;
    return highPass ? x - sweptDamping * band - low : low;
}
} // namespace

float DoubleFilter::SweptSection::step (float x, float cutoff, double rate, bool highPass) noexcept
{
    if (cutoff != designedCutoff)
    {
        const auto k = sweptCoefficients (cutoff, rate);
        g = k.g;
        a1 = k.a1;
        a2 = k.a2;
        a3 = k.a3;
        designedCutoff = cutoff;
    }

    const auto y = static_cast<float> (sweptStep (first, second, x, SweptCoefficients{ g, a1, a2, a3 }, highPass));
    memory[1] = memory[0];
    memory[0] = x;
    memory[3] = memory[2];
    memory[2] = y;
    return y;
}

void DoubleFilter::SweptSection::takeOver (const float* directMemory, float cutoff, double rate, bool highPass) noexcept
{
    std::copy (directMemory, directMemory + 4, memory);

    // The direct form's output from here on, were no more input to come: the same two
    // outputs from the integrators pin their state, as both forms share one response.
    BiquadCoefficients design;
    design.sampleRate = static_cast<float> (rate);
    computeBiquadCoefficients (design, cutoff, sectionResonanceDb, 0.0f, highPass ? highPassBiquad : lowPassBiquad);
    const double x1 = directMemory[0], x2 = directMemory[1], y1 = directMemory[2], y2 = directMemory[3];
    const auto next = design.b1 * x1 + design.b2 * x2 - design.a1 * y1 - design.a2 * y2;
    const auto afterNext = design.b2 * x1 - design.a1 * next - design.a2 * y1;

    const auto k = sweptCoefficients (cutoff, rate);
    const auto response = [&k, highPass] (double a, double b, double& firstOut, double& secondOut)
    {
        firstOut = sweptStep (a, b, 0.0, k, highPass);
        secondOut = sweptStep (a, b, 0.0, k, highPass);
    };
    double p0, p1, q0, q1;
    response (1.0, 0.0, p0, p1);
    response (0.0, 1.0, q0, q1);
    const auto determinant = p0 * q1 - q0 * p1;

    if (std::abs (determinant) < 1.0e-12)
    {
        first = second = 0.0;
        return;
    }

    first = (next * q1 - q0 * afterNext) / determinant;
    second = (p0 * afterNext - next * p1) / determinant;
}

DoubleFilter::SectionParameters DoubleFilter::sectionsFor (float control) const noexcept
{
    // The sections take their resonance as one value, so each designs one response per
    // call from the cutoff at the call's first sample; only that cutoff is computed.
    const auto fixed = [] (float value)
    { return ValueOrBuffer{ value, nullptr, false }; };
    const auto resonance = fixed (sectionResonanceDb);
    const auto gain = fixed (0.0f);

    return { BiquadFilterParameters{ fixed (highPassCutoff (control, sampleRate)), resonance, gain },
             BiquadFilterParameters{ fixed (lowPassCutoff (control, sampleRate)), resonance, gain } };
}
