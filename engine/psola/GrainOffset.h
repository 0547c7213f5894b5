#pragma once

#include "engine/psola/ShifterGrain.h"

// The source's mean under a voiced grain's window, which the grain sheds (see
// ShifterGrain::shedsOffset).
namespace GrainOffset
{
// The mean of the block's source under a grain's window, read at the grain's speed from
// `back` samples before its source position (its stereo shift and formant reach) and a whole
// number of source periods earlier, where all of it has arrived. Behind the analysis (off
// real-time mode) the grain's own stretch is weighed instead.
float weigh (const ShifterGrain& grain, double back, float ratio, const ShifterBlock& block) noexcept;
} // namespace GrainOffset
