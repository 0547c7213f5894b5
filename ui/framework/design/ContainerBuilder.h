#pragma once

#include "ui/framework/design/ControlKind.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class Parameter;
class ParameterBase;
class UIContainer;

/** Makes the container of a control kind and wires its parameters. A design entry that
    lacks what its kind needs (labels, linked parameters) gets no container rather than one
    reading past its lists. */
class ContainerBuilder
{
public:
    ContainerBuilder() = default;
    virtual ~ContainerBuilder() = default;

    /** A new container, owned by the caller, or null for a kind without one. The caller
        sets its delegate, attaches and places it. */
    virtual UIContainer* build (ParameterBase* parameter,
                                std::string name,
                                ControlKind kind,
                                std::vector<ParameterBase*> linked,
                                std::vector<std::string> labels,
                                std::vector<float> values);

    /** Linked parameters the curve sequencer needs at least: fifteen besides its own. */
    static constexpr size_t minSequencerLinks = 15;
    /** Linked parameters the envelope needs at least: the three after the attack. */
    static constexpr size_t minEnvelopeLinks = 3;

    /** A filter's frequency, resonance, gain and switch, null where absent. */
    using FilterRoles = std::array<Parameter*, 4>;
    /** The two filters of a double filter, sorted by type from the parameter and the linked
        list: frequencies, levels whose ID holds resonanceMark, other levels and switches.
        The first of a role goes to the first filter, every later one to the second. */
    static std::pair<FilterRoles, FilterRoles> sortFilterRoles (ParameterBase* parameter, const std::vector<ParameterBase*>& linked);
    static constexpr const char* resonanceMark = "Res";

private:
    ContainerBuilder (const ContainerBuilder&) = delete;
    ContainerBuilder& operator= (const ContainerBuilder&) = delete;
};
