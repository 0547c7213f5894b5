#pragma once

#include <cstdint>

/** A parameter whose block buffer gets modulated copies: one copy, or one per
    MIDI-played part when perVoice is set. */
struct ModulatedParameter
{
    int64_t parameterIndex = 0;
    bool perVoice = false;
};
