#pragma once

#include "engine/postprocess/DoubleFilter.h"

#include <algorithm>
#include <vector>

namespace ToneTesting
{
/** The signal through a part's tone control at its middle setting, as each part hears it:
    a gentle high-pass and low-pass whose phase turns some partials by fractions of a
    sample. A part at unity is this signal moved by whole samples. */
inline std::vector<float> throughOpenToneControl (const float* input, size_t count, double rate)
{
    DoubleFilter tone;
    tone.prepare (1, rate);
    const std::vector<float> control (ProcessBlock::maxBlockSize, 0.5f);
    std::vector<float> output (input, input + count);

    for (size_t start = 0; start < output.size(); start += ProcessBlock::maxBlockSize)
    {
        const auto n = std::min (output.size() - start, static_cast<size_t> (ProcessBlock::maxBlockSize));
        tone.process (output.data() + start, static_cast<unsigned> (n), 0, DoubleFilterParameters{ control.data() });
    }

    return output;
}
} // namespace ToneTesting
