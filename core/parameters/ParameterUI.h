#pragma once

#include "core/parameters/ParameterBase.h"

/** A display-only entry: the engine publishes read-outs (meters, LEDs, feedback) through
    it; it has no host parameter, no range and no smoother. */
class ParameterUI final : public ParameterBase
{
public:
    using ParameterBase::ParameterBase;
};
