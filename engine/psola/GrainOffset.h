#pragma once

#include "engine/psola/ShifterGrain.h"

// The source's mean under a voiced grain's window, which the grain sheds (see
// ShifterGrain::shedsOffset).
namespace GrainOffset
{
// The mean of samples[first..last] under a grain's window, read at the grain's speed from
// `back` samples before its source position (its stereo shift and formant reach) and a whole
// number of source periods earlier, where all of it has arrived. Behind the analysis
// (realTime false) the grain's own stretch is weighed instead.
float weigh (const ShifterGrain& grain, double back, float ratio, const float* samples, int first, int last, bool realTime) noexcept;
} // namespace GrainOffset
