#pragma once

#include "core/processing/RandomSource.h"
#include "engine/midi/SafeConversions.h"

/** [audio thread] Whether a step with this chance in percent plays: round (percent × 10) is
    compared with a draw of 0..1000, so 100 % always plays and 0 % plays one draw in 1001. */
inline bool passesChanceDraw (double chancePercent, RandomSource& random) noexcept
{
    constexpr double drawsPerPercent = 10.0;
    constexpr int drawRange = 1001;
    return SafeConversions::roundSaturated<int> (chancePercent * drawsPerPercent) >= random.next() % drawRange;
}
