#pragma once

#include "core/parameters/ModulationDestinationLists.h"
#include "core/parameters/ParameterList.h"

#include <array>
#include <vector>

/** The product's parameter table: all 207 entries, 189 host parameters in the order the
    host and the saved state see them and 18 display-only read-outs.

    Each instance owns the five modulation-destination lists that its destination
    selectors name, so no instance's selectors or bindings point into another instance,
    and no list is shared between threads that build instances at the same time. Built on the thread that creates the processor;
    read-only afterwards apart from the parameters' live state.
*/
class PitchParameterList final : public ParameterList
{
public:
    static constexpr int numHostParameters = 189;
    static constexpr int numDisplayEntries = 18;

    PitchParameterList();
    ~PitchParameterList() override;

    /** Voice1Pitch, Voice1Formant, Voice1Stereo, Voice1Pan. */
    std::vector<int> indexGroup() const override;
    /** The settings randomise leaves alone: RealTime, the controller modulation, the
        pitch correction and MidiVelocity. */
    std::vector<int> randomiseExclusions() const override;

    /** This instance's destination list of a kind (ModulationDestinationKind). Kinds
        outside 0..4 are an out-of-range error (std::out_of_range). */
    std::vector<ModulationDestination>& getDestinations (int kind);
    const std::vector<ModulationDestination>& getDestinations (int kind) const;

private:
    std::array<std::vector<ModulationDestination>, numModulationDestinationKinds> destinationLists;
};
