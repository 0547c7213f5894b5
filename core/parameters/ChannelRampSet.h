#pragma once

#include "core/parameters/LinearRamp.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The per-MIDI-channel controller ramps of the MIDI-played parts: release velocity,
    channel pitch bend, pressure and slide for each of the sixteen channels. Writers post
    targets from any thread; the audio thread restarts and renders them per block. */
class ChannelRampSet final
{
public:
    enum class Controller
    {
        releaseVelocity,
        channelPitchBend,
        pressure,
        slide
    };

    static constexpr int numChannels = 16;

    explicit ChannelRampSet (double initialSampleRate = 44100.0);

    /** Sets the rate the ramp lengths are measured in. [message thread, before processing] */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Posts applyCurve (values[i], curve) to the controller's ramp of channel i, for the
        sixteen channels, where it differs from that ramp's target. [any thread] */
    void setTargets (Controller controller, const float* values, float curve) noexcept;

    /** Restarts the channel's controller ramp with the controller's length and renders
        numSamples samples of it. Channels outside 0..15 are clamped. [audio thread] */
    float* renderSmoothedVoiceValue (Controller controller, int channel, uint64_t numSamples) noexcept;

    /** The ramp length of a controller at the current sample rate, floor (seconds × rate). */
    uint64_t rampLengthOf (Controller controller) const noexcept;

    LinearRamp& getRamp (Controller controller, int channel) noexcept;

    /** Grows whenever setTargets posts a target, so that a renderer that found every ramp
        at rest can tell that nothing has moved them since. [any thread] */
    uint32_t getPostCount() const noexcept { return postCount.load (std::memory_order_acquire); }

private:
    struct ChannelRamps
    {
        LinearRamp releaseVelocity;
        LinearRamp channelPitchBend;
        LinearRamp pressure;
        LinearRamp slide;
    };

    double sampleRate;
    std::array<ChannelRamps, numChannels> channels;
    std::atomic<uint32_t> postCount{ 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelRampSet)
};
