#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"
#include "engine/filters/BiquadFilter.h"

#include <memory>

struct WaveshaperParameters
{
    ValueOrBuffer amount;
    ValueOrBuffer rippleDepth;
    ValueOrBuffer rippleRate;
    ValueOrBuffer biasPercent;
};

// Bends sample values through one of twelve transfer curves after adding a bias, optionally
// adding a sine ripple and removing DC. The phase generators use curve 9 to warp an LFO phase
// by its time shape.
class Waveshaper final : public MultiChannelProcessBlock<WaveshaperParameters>
{
public:
    enum Curve : int
    {
        hardClip = 0,
        cubicSoftClip = 1,
        tanhCurve = 2,
        exponentialCurve = 3,
        sineCurve = 4,
        chebyshev2 = 5,
        chebyshev3 = 6,
        chebyshev4 = 7,
        chebyshev5 = 8,
        phaseWarp = 9,
        powerCurve = 10,
        tubeCurve = 11,
        numCurves = 12
    };

    Waveshaper();
    ~Waveshaper() override;

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Transforms the samples in place.
    void process (float* samples, unsigned numSamples, unsigned channel, const WaveshaperParameters& parameters) noexcept override;

    // [any thread] The curve of one sample with amount d (without bias, ripple or DC removal).
    static float shape (int curveType, float x, float d, bool positive) noexcept;

    int type = hardClip;
    bool ripple = false;
    bool dcBlock = false;
    bool positiveSign = false;

private:
    static bool isConstantZero (const ValueOrBuffer& entry, unsigned numSamples) noexcept;

    WorkBuffer biasBuffer;
    WorkBuffer amountBuffer;
    WorkBuffer depthBuffer;
    WorkBuffer rateBuffer;
    std::unique_ptr<BiquadFilter> dcFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveshaper)
};
