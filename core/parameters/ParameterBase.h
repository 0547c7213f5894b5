#pragma once

#include <string>

/** An entry of a ParameterList: its fixed index, its text ID and how many read-out
    values the kernel keeps for it. */
class ParameterBase
{
public:
    ParameterBase (int parameterIndex, std::string parameterId, int numDisplayValues);
    virtual ~ParameterBase() = default;

    ParameterBase (const ParameterBase&) = delete;
    ParameterBase& operator= (const ParameterBase&) = delete;

    /** Its ParameterIndex. */
    const int index;
    /** The text ID: ASCII, no ':'. */
    const std::string id;
    /** How many read-out floats the kernel keeps for this entry. */
    const int displayValueCount;
};
