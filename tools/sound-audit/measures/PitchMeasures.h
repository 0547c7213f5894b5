#pragma once

#include "PitchContour.h"

namespace halvyn::audit
{
// How far a part's pitch lies from the voice's moved by its interval, on the frames where
// both are voiced (the part's contour already aligned with the voice's), in cents.
struct IntervalError
{
    double medianCents = 0.0;
    double p90Cents = 0.0;
    int frames = 0;
};

IntervalError intervalError (const PitchContour& voice, const PitchContour& part, double semitones);

// How late the part's pitch contour follows the voice's (ms; negative when it leads): the
// lag of the best match between their contours in cents, each about its own mean, on the
// frames where the part lies within a few semitones of its interval. Not a number when the
// voice's pitch hardly moves: a contour without a shape has no lag to find.
double contourLagMs (const PitchContour& voice, const PitchContour& part, double semitones);

// The same lag sought within `reachMs` either way. A speaker's inflections are short and
// uneven: over a long reach a part that wanders matches some other stretch of the voice
// better than its own, and only a near match tells how late it follows.
constexpr double speechLagReachMs = 25.0;
double contourLagWithinMs (const PitchContour& voice, const PitchContour& part, double semitones, double reachMs);

// How late the part's pitch follows the voice's within its notes (ms; negative when it
// leads): the lag, within 25 ms either way, that leaves the least spread in the part's pitch
// against the voice's, taken between frames where it falls. It is sought on one set of the
// voice's frames for every lag: those away from a glide or leap, where the part sounds near
// its interval over the whole reach. A note change outweighs a vibrato or a speaker's
// inflection in a whole contour's match; here only those are matched. Not a number when the
// voice hardly moves there, or too few frames qualify.
constexpr double longestPitchLagMs = 25.0;
double pitchLagWithinNotesMs (const PitchContour& voice, const PitchContour& part, double semitones);

// How long after the voice's first voiced frame at or after `fromSeconds` the part sounds
// within half a semitone of its interval for three frames in a row (ms); `longestMs` when
// it never does within that time.
constexpr double longestTimeToIntervalMs = 300.0;
double timeToIntervalMs (const PitchContour& voice, const PitchContour& part, double semitones, double fromSeconds);

// The lowest pitch to seek in a part at `semitones` from the voice: the estimator's own,
// unless the interval takes the part under it, where the part's periods lie beyond the
// estimator's reach. Only then: a longer reach lets a part whose grains alternate in shape
// be read an octave down.
double partsLowestHz (const PitchContour& voice, double semitones);

// Percentile (0..1) of the values; 0 for none.
double percentile (std::vector<double> values, double share);
} // namespace halvyn::audit
