#pragma once

#include "core/parameters/ModulationDestination.h"

#include <vector>

/** The kinds of modulation-destination list. Each kind offers everything the kind below
    it offers and appends the destinations of one more modulation source, so no source
    can modulate its own settings through a list it is offered. */
enum ModulationDestinationKind : int
{
    lfo1Destinations = 0,       // offered by Lfo1Destination1/2
    lfo2Destinations = 1,       // adds LFO 1's settings; offered by Lfo2Destination1/2
    envelopeDestinations = 2,   // adds LFO 2's; offered by EnvelopeDestination1/2
    sequencerDestinations = 3,  // adds the envelope follower's; offered by SequencerDestination1/2
    controllerDestinations = 4, // adds the sequencer amounts; offered by the controller selectors
    numModulationDestinationKinds = 5
};

/** The entry every list starts with: no modulation. */
constexpr const char* noDestinationName = "None";

/** A new, unbound list of a kind (0 to 4): names, initial ranges and depths, and which
    entries have one copy per MIDI-played part. Entries named after a host parameter
    take their range and depth from it once bound; the Fine entries name no parameter
    and are modulated through a buffer that the list's owner supplies. [any thread] */
std::vector<ModulationDestination> buildModulationDestinations (int kind);

/** The number of entries of a list of that kind: 52, 59, 66, 71 or 73. */
int modulationDestinationCount (int kind) noexcept;
