#pragma once

#include <cstdint>
#include <memory>
#include <vector>

/** The dry input delayed by exactly the latency the kernel reports, so that it lines up with
    the shifted parts at any mix and the host's delay compensation is right. Each channel
    keeps its recent input in a ring that holds the longest delay and one block, and hands
    out the current block's delayed samples from it.

    The rings only grow: a new preparation moves what they hold over, so that the dry signal
    runs on through it. */
class DryDelay
{
public:
    /** Makes at least `channels` channels, each holding a delay of up to longestDelay
        samples and blocks of up to longestBlock. Never shrinks. [message thread] */
    void prepare (int channels, int64_t longestDelay, int64_t longestBlock);
    /** Silences what every channel holds; the delays and positions stay. [audio thread] */
    void clear() noexcept;
    /** Appends numSamples samples of a channel's input (silence for nullptr) and takes out
        the numSamples samples that lie `delay` before them, the delay limited to what the
        ring holds. A new delay starts the ring from silence. [audio thread] */
    void process (int channel, const float* input, int numSamples, int64_t delay) noexcept;

    /** The channel's samples taken out by its last process, or nullptr for a channel it
        does not have. */
    const float* delayed (int channel) const noexcept;
    int getNumChannels() const noexcept { return static_cast<int> (channels.size()); }
    /** Samples a channel's ring holds: the longest delay it was prepared for and a block. */
    int64_t getCapacity (int channel) const noexcept;

private:
    struct Channel
    {
        std::unique_ptr<float[]> ring;
        std::unique_ptr<float[]> delayed;
        int64_t capacity = 0;
        int64_t delayedLength = 0;
        int64_t writePosition = 0;
        int delay = 0;
    };

    static void grow (Channel& channel, int64_t longestDelay, int64_t longestBlock);

    std::vector<Channel> channels;
};
