#pragma once

#include <cstdint>

/** The host's musical position as the kernel hands it to the sync stages: the leading half of
    the kernel's transport fields, in the same order. */
struct TransportPosition
{
    double tempo = 120.0;
    double timeSignatureNumerator = 4.0;
    int timeSignatureDenominator = 4;
    /** Position in quarter notes. */
    double ppqPosition = 0.0;
    double reservedTransport1 = 0.0;
    double reservedTransport2 = 0.0;
};

/** The host's play state as the kernel hands it to the sync stages: the trailing half of the
    kernel's transport fields, in the same order. */
struct TransportState
{
    bool isPlaying = false;
    int64_t timeInSamples = 0;
    double loopStartPpq = 0.0;
    double loopEndPpq = 0.0;
};
