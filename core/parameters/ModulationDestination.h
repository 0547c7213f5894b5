#pragma once

#include "core/parameters/ParameterTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class Parameter;
class ParameterBufferList;

/** One entry of a modulation-destination list: where a modulation slot writes and in
    which domain. A fresh entry names its destination and carries an initial range and
    depth; binding it to a parameter fills the rest from that parameter. */
struct ModulationDestination
{
    /** The bound buffer entry has one copy per MIDI-played part. */
    bool perPart = false;
    /** Which copy of the buffer entry this list writes. */
    int64_t copyIndex = 0;
    /** The destination's name: the bound parameter's ID. */
    std::string name;
    /** Modulation per unit of amount, in the destination's linear units. */
    float depth = 0.0f;
    /** The destination honours a slot's bipolar request. */
    bool bipolar = false;
    /** Where the destination's buffers live; null when unbound. */
    ParameterBufferList* bufferList = nullptr;
    /** A buffer modulated directly instead of the list's, for destinations without a
        parameter; null otherwise. */
    float* directBuffer = nullptr;
    /** Clamp range of the modulated value. */
    float minValue = 0.0f;
    float maxValue = 1.0f;
    /** Integer destination: results are rounded, and snapped to a choice list's values. */
    bool quantise = false;
    ValueCurve fromNormalised = nullptr;
    ValueCurve toNormalised = nullptr;
    /** The bound parameter's buffer holds notes (a frequency ramped in notes). */
    bool noteDomain = false;
    /** The bound parameter, or null. */
    Parameter* parameter = nullptr;
};

/** The process-wide modulation range factor: a full-scale source at amount 100 moves a
    bound destination by its whole range. Every product kernel sets it to 0.01 before it
    binds anything; it starts at that value. [any thread] */
float getModulationRangeFactor() noexcept;
void setModulationRangeFactor (float factor) noexcept;

/** Binds the first destination named after p's ID to p: its range, depth, quantising,
    curves and domain come from p. The list's owner sets bufferList, copyIndex and
    perPart itself. [message thread] */
void bindModulationDestination (std::vector<ModulationDestination>& destinations, Parameter* p);
