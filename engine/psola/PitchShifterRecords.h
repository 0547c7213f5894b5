#pragma once

#include "core/processing/ValueOrBuffer.h"

#include <vector>

// The settings a part's grains are made from for the current block, filled by the kernel.
// Every value is read at the output sample where a grain starts.
struct ShifterGrainSettings
{
    ValueOrBuffer pitch;         // semitones in Transpose mode, a MIDI note in Flatten mode
    ValueOrBuffer formant;       // semitones
    ValueOrBuffer stereo;        // channel time offset as a fraction of the source period
    ValueOrBuffer quantizeSpeed; // seconds for the scale correction to settle
    ValueOrBuffer fine;          // semitones added to the pitch or note
};

// The settings of one shifter voice slot for the current block: its grains' and its
// post-processing's.
template <typename PostProcessParameters>
struct PitchShifterPSOLAVoiceParameters : ShifterGrainSettings
{
    PostProcessParameters postProcess;
};

// The settings of every voice slot, in slot order; the shifter hands entry k to slot k.
template <typename PostProcessParameters>
using PitchShifterPSOLAParameters = std::vector<PitchShifterPSOLAVoiceParameters<PostProcessParameters>>;

// One pitch mark laid over the input, one period from the next. Positions and periods keep
// their fractions, so that marks follow the input's period exactly rather than to the
// nearest sample.
struct PitchMark
{
    bool voiced = false;
    double position = 0.0; // samples from the first sample of the current block (negative = earlier)
    double period = 0.0;   // distance to the following mark
    // Whether the input has sounded for a while without a pitch the analysis hears, as breath
    // or a whisper does: the marks then keep a period the input does not have.
    bool unpitched = false;
};
