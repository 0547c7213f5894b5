#pragma once

#include "core/parameters/ParameterList.h"

#include <vector>

/** A parameter list that the tests fill by hand. */
class TestParameterList final : public ParameterList
{
public:
    std::vector<int> indexGroup() const override { return {}; }
    std::vector<int> randomiseExclusions() const override { return exclusions; }

    std::vector<int> exclusions;
};

/** A spec of the given kind and range, with no choices, labels or callbacks. */
inline ParameterSpec makeSpec (ParameterType type, float minValue, float maxValue, int flags = noParameterFlags, float scale = 1.0f)
{
    ParameterSpec spec;
    spec.type = type;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.flags = flags;
    spec.scale = scale;
    return spec;
}
