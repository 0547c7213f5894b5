#pragma once

/** Carries a setting to each new value along a smooth curve rather than at once: two
    one-pole stages in series, so that it leaves its old value and reaches the new one with
    no corner. A setting that steps, even one its source smooths over a millisecond, can
    still turn sharply where it acts: a gain law with a corner of its own (a balance, or a
    mix whose gains are clamped) bends a gain sharply, and a cutoff swept across the voice's
    band in a moment gates each partial as it passes. Either sounds as a click above the
    voice's band. After the glide a step is still heard as a step, 99 % there about 1.7 ms
    after its source arrives, and nothing above the voice's band is added. Settled on a
    value, the glide gives it exactly. [audio thread, except prepare] */
class ValueGlide
{
public:
    /** The time constant of each stage, unless the owner asks for another. */
    static constexpr double stageSeconds = 0.00025;

    /** Sets the stages for a sample rate; the next value is taken at once. */
    void prepare (double sampleRate, double secondsPerStage = stageSeconds) noexcept;
    /** The next value is taken at once, as after prepare. */
    void reset() noexcept { primed = false; }

    /** Whether the glide rests on target, so that the target may be applied as is; a glide
        that has had no value yet takes this one and rests on it. */
    bool restsOn (float target) noexcept;
    /** Whether the glide has had a value since it was prepared or reset. */
    bool hasValue() const noexcept { return primed; }
    /** The value it gave last. */
    float current() const noexcept { return second; }

    /** Follows the targets sample by sample into out (which may be targets). */
    void process (const float* targets, float* out, int numSamples) noexcept;
    /** Follows one target held over numSamples into out. */
    void processTowards (float target, float* out, int numSamples) noexcept;

private:
    float next (float target) noexcept;

    float coefficient = 0.0f;
    float first = 0.0f;
    float second = 0.0f;
    bool primed = false;
};
