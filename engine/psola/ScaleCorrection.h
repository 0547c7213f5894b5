#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"

#include <cstdint>

// Pulls a note to the nearest note of a scale: the correction in semitones glides linearly
// to its target over the glide time set, evaluated at each grain's position on the block
// timeline, and is scaled by the amount of correction asked for.
class ScaleCorrection
{
public:
    static constexpr int pitchClasses = 12;
    // Every pitch class of the octave: the scale before any is set.
    static constexpr uint32_t chromaticMask = (1u << pitchClasses) - 1;

    // The scale of a block: its key's pitch class, its degrees as a 12-bit mask above the
    // key, and how much of the correction is applied (0 to 1).
    struct Scale
    {
        int key = 0;
        uint32_t mask = chromaticMask;
        float amount = 0.0f;
    };

    // A scale's degrees in semitones above the key as pitch classes: each is rounded to a
    // whole semitone and taken modulo 12.
    static uint32_t maskOf (const float* degrees, int numDegrees) noexcept;

    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    // Back to no correction, gliding from nothing at the timeline's start.
    void reset() noexcept;
    // The block timeline moves on by numSamples.
    void age (int numSamples) noexcept { time -= numSamples; }

    // The correction in semitones for note at block position at; aims the glide at the
    // nearest scale note when that changed, over glideSeconds read at that position.
    float correctionFor (float note, const Scale& scale, const ValueOrBuffer& glideSeconds, double at) noexcept;

    // The glide's value as last evaluated, before the amount is applied.
    double getGlideValue() const noexcept { return value; }
    // The semitones the glide is heading for.
    float getTarget() const noexcept { return target; }

private:
    void advance (double at) noexcept;
    void aim (float newTarget, double length) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    float target = 0.0f;
    double value = 0.0;
    double step = 0.0;
    double remaining = 0.0;
    double time = 0.0;
};
