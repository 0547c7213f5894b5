#pragma once

#include <vector>

namespace halvyn::audit
{
// The pitch of a signal frame by frame, by the normalised square-difference function: a
// coarse search on the signal brought down to about 12 kHz, refined at the full rate around
// the lag found. The audit's own estimator, so that what it reads of a part owes nothing to
// the tracker inside the module it measures.
struct PitchContour
{
    double hopSeconds = 0.0;
    std::vector<double> hz; // 0 where the frame is not periodic enough or too quiet
};

constexpr double contourHopSeconds = 0.005;
constexpr double lowestPitchHz = 50.0;
constexpr double highestPitchHz = 2000.0;
constexpr double contourFloorDb = -45.0;

// Frames centred every hop from the start; `floorDb` below the signal's own peak counts as
// silence. Periods are sought down to `lowestHz`.
PitchContour pitchContour (const float* signal, int numSamples, double sampleRate, double floorDb = contourFloorDb, double lowestHz = lowestPitchHz);

double hzToCents (double hz);
} // namespace halvyn::audit
