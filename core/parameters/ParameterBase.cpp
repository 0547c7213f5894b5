/*
 * Stores an entry's fixed index, its text ID (taken by move) and its read-out count.
 */
#include "core/parameters/ParameterBase.h"

#include <utility>

ParameterBase::ParameterBase (int parameterIndex, std::string parameterId, int numDisplayValues)
    : index (parameterIndex)
    , id (std::move (parameterId))
    , displayValueCount (numDisplayValues)
{
}
