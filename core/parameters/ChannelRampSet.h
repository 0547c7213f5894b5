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
    static constexpr int numControllers = 4;

    explicit ChannelRampSet (double initialSampleRate = 44100.0);

    /** Sets the rate the ramp lengths are measured in. [message thread, before processing] */
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    /** Posts applyCurve (values[i], curve) to the controller's ramp of channel i, for the
        sixteen channels, where it differs from that ramp's target. [any thread] */
    void setTargets (Controller controller, const float* values, float curve) noexcept;

    /** The channel's controller ramp takes its target at once, from the next render on.
        [audio thread] */
    void jumpToTarget (Controller controller, int channel) noexcept;

    /** Restarts the channel's controller ramp with the controller's length and renders
        numSamples samples of it. Channels outside 0..15 are clamped. [audio thread] */
    float* renderSmoothedVoiceValue (Controller controller, int channel, uint64_t numSamples) noexcept;

    /** Renders every controller ramp of every channel, as renderSmoothedVoiceValue does,
        into values[controller][channel]. A block as long as the last one, in which no ramp
        was asked anything and none moves, leaves values and buffers as they are.
        [audio thread] */
    void renderAll (uint64_t numSamples, std::array<std::array<const float*, numChannels>, numControllers>& values) noexcept;

    /** The ramp length of a controller at the current sample rate, floor (seconds × rate). */
    uint64_t rampLengthOf (Controller controller) const noexcept;

    LinearRamp& getRamp (Controller controller, int channel) noexcept;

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
    /** Counts every request to the ramps and every preparation that may move their buffers. */
    std::atomic<uint32_t> requests{ 0 };
    uint32_t renderedRequests = 0;
    /** The block length every ramp holds its resting value for; 0 while one moves. */
    uint64_t restingLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelRampSet)
};
