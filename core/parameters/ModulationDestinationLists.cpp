/*
 * Builds modulation-destination lists. Every kind starts with the same 52 shared entries, and each
 * higher kind appends the settings of one more source: LFO 1, LFO 2, the envelope follower and
 * then the sequencer. modulationDestinationCount adds up the same blocks so that the builder can
 * reserve space once, which means the constants below must stay in step with the names added.
 */
#include "core/parameters/ModulationDestinationLists.h"

#include <initializer_list>
#include <string>

namespace
{
constexpr int numHarmonyParts = 4;

// A fine-tuning destination moves the pitch by at most a semitone each way, in cents.
constexpr float fineDepth = 0.01f;
constexpr float fineMinimum = -1.0f;
constexpr float fineMaximum = 1.0f;

// Shared count: None, 2 globals, MidiFine, 10 Midi entries, 4 harmony parts of 9 entries each, and
// 2 output entries, so 1 + 2 + 1 + 10 + 36 + 2 = 52.
constexpr int sharedDestinationCount = 52;
constexpr int lfoDestinationCount = 7;
constexpr int envelopeDestinationCount = 5;
constexpr int sequencerDestinationCount = 2;

// Plain entries start unipolar on 0 to 1 with depth 1, one copy per MIDI-played part, until
// binding to a parameter replaces their range and depth.
void addDestination (std::vector<ModulationDestination>& list, std::string name)
{
    ModulationDestination destination;
    destination.name = std::move (name);
    destination.depth = 1.0f;
    destination.minValue = 0.0f;
    destination.maxValue = 1.0f;
    destination.bipolar = false;
    destination.perPart = true;
    list.push_back (std::move (destination));
}

// A Fine entry is bipolar on -1 to 1 with depth 0.01, and perPart is set by the caller.
void addFineDestination (std::vector<ModulationDestination>& list, std::string name, bool perPart)
{
    addDestination (list, std::move (name));
    auto& destination = list.back();
    destination.depth = fineDepth;
    destination.minValue = fineMinimum;
    destination.maxValue = fineMaximum;
    destination.bipolar = true;
    destination.perPart = perPart;
}

void addNames (std::vector<ModulationDestination>& list, const std::string& prefix, std::initializer_list<const char*> suffixes)
{
    for (const auto* suffix : suffixes)
        addDestination (list, prefix + suffix);
}

void addSharedDestinations (std::vector<ModulationDestination>& list)
{
    // The None entry has zero depth, so even if it were modulated it would add nothing.
    addDestination (list, noDestinationName);
    list.back().depth = 0.0f;

    addNames (list, "", { "QuantizeSpeed", "MidiGlide" });
    addFineDestination (list, "MidiFine", true);
    addNames (list, "Midi", { "Formant", "Volume", "Stereo", "Filter", "Delay", "Pan", "Attack", "Decay", "Sustain", "Release" });

    for (int part = 1; part <= numHarmonyParts; ++part)
    {
        const auto prefix = "Voice" + std::to_string (part);
        addNames (list, prefix, { "Pitch", "Note" });
        // A harmony part's fine tuning belongs to that part alone.
        addFineDestination (list, prefix + "Fine", false);
        addNames (list, prefix, { "Formant", "Volume", "Stereo", "Filter", "Delay", "Pan" });
    }

    addNames (list, "", { "OutputGain", "DryWet" });
}

void addLfoDestinations (std::vector<ModulationDestination>& list, int lfo)
{
    addNames (list, "Lfo" + std::to_string (lfo), { "FreeRate", "SyncRate", "TimeOffset", "TimeShape", "Smooth", "Amount1", "Amount2" });
}
} // namespace

std::vector<ModulationDestination> buildModulationDestinations (int kind)
{
    std::vector<ModulationDestination> list;
    list.reserve (static_cast<size_t> (modulationDestinationCount (kind)));

    addSharedDestinations (list);

    // Each test adds one block for every kind above it: kind 0 gets only the shared entries, and
    // kind 4 gets all four blocks.
    if (kind > lfo1Destinations)
        addLfoDestinations (list, 1);
    if (kind > lfo2Destinations)
        addLfoDestinations (list, 2);
    if (kind > envelopeDestinations)
        addNames (list, "Envelope", { "Gain", "Attack", "Release", "Amount1", "Amount2" });
    if (kind > sequencerDestinations)
        addNames (list, "Sequencer", { "Amount1", "Amount2" });

    return list;
}

// Kind 4 gives 52 + 7 + 7 + 5 + 2 = 73 entries; a kind of 0 or less gives 52.
int modulationDestinationCount (int kind) noexcept
{
    int count = sharedDestinationCount;

    if (kind > lfo1Destinations)
        count += lfoDestinationCount;
    if (kind > lfo2Destinations)
        count += lfoDestinationCount;
    if (kind > envelopeDestinations)
        count += envelopeDestinationCount;
    if (kind > sequencerDestinations)
        count += sequencerDestinationCount;

    return count;
}
