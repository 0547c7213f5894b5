#pragma once

#include "engine/kernels/PitchDSPKernel.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace KernelTesting
{
/** A kernel driven as the effect processor drives it: stereo input, fourteen stereo output
    buses, every bus rendered per sub-block, bus 0 first. Whole signals go in and come out. */
struct KernelRig
{
    static constexpr int numBuses = PitchDSPKernel::numOutputBuses;

    /** maximumBlock is the longest block the host announces before preparing. */
    explicit KernelRig (double rate = 44100.0, int channels = 2, int maximumBlock = ProcessBlock::maxBlockSize)
        : channelCount (channels)
    {
        kernel.maximumBlockSize = maximumBlock;
        kernel.numChannels = channels;
        kernel.sampleRate = rate;
        kernel.rampLength.store (DSPKernel::rampLengthForSampleRate (rate));
        kernel.prepare (channels, rate);
        kernel.inputBusChannels.resize (1);
        kernel.outputBusChannels.resize (numBuses);

        // Sized once, so that rendering a block allocates nothing of the rig's own.
        for (auto& channel : inputData)
            channel.assign (ProcessBlock::maxBlockSize, 0.0f);

        for (auto& bus : busData)
            for (auto& channel : bus)
                channel.assign (ProcessBlock::maxBlockSize, 0.0f);
    }

    void set (int index, float value)
    {
        kernel.setParameter (index, value, 0);

        if (auto* ramp = kernel.parameterList->getParameter (index)->smoother->ramp.get())
            ramp->complete();
    }

    void midi (std::initializer_list<uint8_t> bytes)
    {
        std::array<uint8_t, 3> m{};
        std::copy (bytes.begin(), bytes.begin() + std::min<size_t> (bytes.size(), m.size()), m.begin());
        kernel.handleMidiMessage (m.data(), 0);
    }

    void noteOn (int note, int velocity = 100) { midi ({ 0x90, static_cast<uint8_t> (note), static_cast<uint8_t> (velocity) }); }
    void noteOff (int note) { midi ({ 0x80, static_cast<uint8_t> (note), 0 }); }

    /** Renders the signal (the same on every input channel) in blocks of blockSize and keeps
        every bus's channel 0. */
    void run (const std::vector<float>& input, int blockSize)
    {
        for (auto& bus : outputs)
            bus.assign (input.size(), 0.0f);

        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            const auto n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
            renderBlock (input.data() + start, n);

            for (int b = 0; b < numBuses; ++b)
                std::copy (busData[static_cast<size_t> (b)][0].begin(), busData[static_cast<size_t> (b)][0].begin() + n, outputs[static_cast<size_t> (b)].begin() + static_cast<long> (start));
        }
    }

    /** One host block of n samples rendered as one sub-block on every bus. */
    void renderBlock (const float* input, int n)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::copy (input, input + n, inputData[static_cast<size_t> (c)].begin());
            inputPointers[static_cast<size_t> (c)] = inputData[static_cast<size_t> (c)].data();
        }

        kernel.inputBusChannels[0] = { inputPointers.data(), channelCount };

        for (int b = 0; b < numBuses; ++b)
        {
            auto& pointers = busPointers[static_cast<size_t> (b)];

            for (int c = 0; c < 2; ++c)
            {
                // Stale data, so that a bus the kernel forgets to write shows it.
                std::fill (busData[static_cast<size_t> (b)][static_cast<size_t> (c)].begin(), busData[static_cast<size_t> (b)][static_cast<size_t> (c)].begin() + n, 7.0f);
                pointers[static_cast<size_t> (c)] = busData[static_cast<size_t> (b)][static_cast<size_t> (c)].data();
            }

            kernel.outputBusChannels[static_cast<size_t> (b)] = { pointers.data(), channelCount };
        }

        // A host processing in place hands the input over in the main output's channels.
        if (inPlace)
        {
            for (int c = 0; c < 2; ++c)
                std::copy (input, input + n, busData[0][static_cast<size_t> (c)].begin());

            kernel.inputBusChannels[0] = { busPointers[0].data(), channelCount };
        }

        // As the processor does: bus 0 may render fewer samples at once, and the others follow.
        for (int start = 0; start < n;)
        {
            kernel.process (n - start, start, 0);
            const auto rendered = std::clamp (kernel.renderedSamples, 1, n - start);

            for (int b = 1; b < numBuses; ++b)
                kernel.process (rendered, start, b);

            start += rendered;
        }
    }

    PitchDSPKernel kernel;
    int channelCount;
    /** The main output's channels carry the input, as in a host's in-place buffer. */
    bool inPlace = false;
    std::array<std::vector<float>, 2> inputData;
    std::array<float*, 2> inputPointers{};
    std::array<std::array<std::vector<float>, 2>, numBuses> busData;
    std::array<std::array<float*, 2>, numBuses> busPointers{};
    /** Channel 0 of every bus over the whole run. */
    std::array<std::vector<float>, numBuses> outputs;
};
} // namespace KernelTesting
