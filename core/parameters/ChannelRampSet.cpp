/*
 * Keeps one LinearRamp per controller for each of the sixteen MIDI channels, and points every
 * ramp's request signal at one shared counter. Writers post curved targets through setTargets;
 * each block the audio thread calls renderAll, which restarts every ramp with its controller's
 * length and renders it. When the counter has not moved since the last render and every ramp
 * rested through a block of the same length, renderAll returns at once and leaves the buffers as
 * they are.
 */
#include "core/parameters/ChannelRampSet.h"

#include "core/parameters/CurveBend.h"

#include <algorithm>
#include <cmath>

namespace
{
// Ramp lengths in seconds, turned into samples by rampLengthOf; at 44100 Hz they give 551, 551,
// 3528 and 1080 samples.
constexpr double releaseVelocitySeconds = 0.0125;
constexpr double channelPitchBendSeconds = 0.0125;
constexpr double pressureSeconds = 0.08;
constexpr double slideSeconds = 0.0245;
} // namespace

ChannelRampSet::ChannelRampSet (double initialSampleRate)
    : sampleRate (initialSampleRate)
{
    // Any request, completion or init on any ramp now counts up requests, which is how renderAll
    // sees that some ramp was asked something.
    for (auto& ramps : channels)
        for (auto* ramp : { &ramps.releaseVelocity, &ramps.channelPitchBend, &ramps.pressure, &ramps.slide })
            ramp->signalRequestsTo (&requests);
}

void ChannelRampSet::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Counting this as a request keeps the next renderAll from reusing the buffers of the last
    // block.
    requests.fetch_add (1, std::memory_order_release);
}

void ChannelRampSet::setTargets (Controller controller, const float* values, float curve) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& ramp = getRamp (controller, channel);
        // values must hold numChannels floats, one per channel.
        const auto y = applyCurve (values[channel], curve);

        // Posting only a changed value keeps the request counters still, so an unchanged block
        // still takes renderAll's shortcut.
        if (y != ramp.getTarget())
            ramp.postTarget (y);
    }
}

void ChannelRampSet::jumpToTarget (Controller controller, int channel) noexcept
{
    auto& ramp = getRamp (controller, channel);

    // setTarget with length 0 queues a jump to the current target; skipping it when nothing would
    // move avoids a needless request.
    if (ramp.getCurrentValue() != ramp.getTarget())
        ramp.setTarget (ramp.getTarget(), 0, false);
}

float* ChannelRampSet::renderSmoothedVoiceValue (Controller controller, int channel, uint64_t numSamples) noexcept
{
    auto& ramp = getRamp (controller, channel);
    // restart only starts a new ramp when a target was posted since the last restart, so calling
    // it every block does not cut a ramp short.
    ramp.restart (rampLengthOf (controller));
    bool changed = false;
    return ramp.render (numSamples, changed);
}

void ChannelRampSet::renderAll (uint64_t numSamples, std::array<std::array<const float*, numChannels>, numControllers>& values) noexcept
{
    const auto seen = requests.load (std::memory_order_acquire);

    // restingLength is nonzero only when every ramp was resting after the last render, so their
    // buffers already hold numSamples resting values.
    if (seen == renderedRequests && numSamples == restingLength)
        return;

    auto resting = true;

    for (size_t controller = 0; controller < values.size(); ++controller)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto which = static_cast<Controller> (controller);
            values[controller][static_cast<size_t> (c)] = renderSmoothedVoiceValue (which, c, numSamples);
            // A ramp that moved during this block is not counted as resting, so the next block is
            // still rendered and fills its buffer with the resting value.
            resting = resting && getRamp (which, c).isAtRest();
        }
    }

    renderedRequests = seen;
    restingLength = resting ? numSamples : 0;
}

uint64_t ChannelRampSet::rampLengthOf (Controller controller) const noexcept
{
    auto seconds = releaseVelocitySeconds;

    switch (controller)
    {
        case Controller::releaseVelocity: seconds = releaseVelocitySeconds; break;
        case Controller::channelPitchBend: seconds = channelPitchBendSeconds; break;
        case Controller::pressure: seconds = pressureSeconds; break;
        case Controller::slide: seconds = slideSeconds; break;
    }

    // floor of seconds times rate, with negative products held at 0; at 48000 Hz pressure gives
    // 0.08 × 48000 = 3840 samples.
    return static_cast<uint64_t> (std::max (0.0, std::floor (seconds * sampleRate)));
}

LinearRamp& ChannelRampSet::getRamp (Controller controller, int channel) noexcept
{
    // Out-of-range channels are clamped rather than rejected: -3 reads channel 0 and 20 reads
    // channel 15.
    auto& ramps = channels[static_cast<size_t> (std::clamp (channel, 0, numChannels - 1))];

    switch (controller)
    {
        case Controller::channelPitchBend: return ramps.channelPitchBend;
        case Controller::pressure: return ramps.pressure;
        case Controller::slide: return ramps.slide;
        case Controller::releaseVelocity:
        default: return ramps.releaseVelocity;
    }
}
