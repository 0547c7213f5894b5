#pragma once

#include "core/processing/ValueGlide.h"
#include "core/processing/WorkBuffer.h"
#include "engine/postprocess/VoicePostProcess.h"

#include <array>

/** Each voice slot's balance gain per channel, carried smoothly to each new pan so that a
    stepped pan moves without a click, and the gains of the current sub-block while they move.
    A pan at rest, with its gains there, is handed on as one value. */
template <int numSlots, int numChannels>
class PartBalance
{
public:
    /** [message thread] */
    void prepare (double sampleRate) noexcept
    {
        for (auto& slotGlides : glides)
            for (auto& glide : slotGlides)
                glide.prepare (sampleRate);
    }

    /** The slot's gains start at its next pan, as if they had never moved. [audio thread] */
    void reset (int slot) noexcept
    {
        for (auto& glide : glides[static_cast<size_t> (slot)])
            glide.reset();
    }

    /** Carries the slot's gains to its pan of the block; while they move, hands them to the
        chain and the fold-down per sample in settings.panGains. [audio thread] */
    void glide (int slot, VoicePostProcessParameters& settings, int numSamples) noexcept
    {
        auto& slotGlides = glides[static_cast<size_t> (slot)];
        const auto& pan = settings.pan;
        settings.panGains = {};

        // A pan at rest, with its gains there, is applied as one value rather than a gain a
        // sample, which would only cost a pass over the buffer.
        if (! pan.readsBuffer())
        {
            auto resting = true;

            for (size_t c = 0; c < slotGlides.size(); ++c)
                resting = slotGlides[c].restsOn (panGainForChannel (pan.value, static_cast<unsigned> (c))) && resting;

            if (resting)
                return;
        }

        for (size_t c = 0; c < slotGlides.size(); ++c)
        {
            auto* slotGains = gains[static_cast<size_t> (slot)][c].data.get();
            const auto channel = static_cast<unsigned> (c);

            if (pan.readsBuffer())
            {
                for (int i = 0; i < numSamples; ++i)
                    slotGains[i] = panGainForChannel (pan.buffer[i], channel);

                slotGlides[c].process (slotGains, slotGains, numSamples);
            }
            else
            {
                slotGlides[c].processTowards (panGainForChannel (pan.value, channel), slotGains, numSamples);
            }

            settings.panGains[c] = slotGains;
        }
    }

private:
    std::array<std::array<ValueGlide, numChannels>, numSlots> glides;
    // Work buffers of the host's longest block, made with the kernel's others.
    std::array<std::array<WorkBuffer, numChannels>, numSlots> gains;
};
