#include "core/plugin/SubBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Event
{
    int position;
    std::vector<uint8_t> bytes;
};

struct Slice
{
    int64_t start;
    int64_t end;
    std::vector<int> positions; // of the events it holds, clamped, in order

    bool operator== (const Slice& other) const
    {
        return start == other.start && end == other.end && positions == other.positions;
    }
};

std::ostream& operator<< (std::ostream& out, const Slice& s)
{
    out << "[" << s.start << ", " << s.end << ") {";
    for (auto p : s.positions)
        out << " " << p;
    return out << " }";
}

struct SplitCase
{
    const char* name;
    int numSamples;
    std::vector<Event> events;
    std::vector<Slice> expected;
};

std::vector<Slice> cut (const SplitCase& c)
{
    juce::MidiBuffer midi;
    for (const auto& e : c.events)
        midi.addEvent (e.bytes.data(), static_cast<int> (e.bytes.size()), e.position);

    MidiDelayQueue queue;
    SubBlocks::queueHostEvents (midi, c.numSamples, 0, queue, [] (const MidiDelayQueue::Event&) {});

    std::vector<Slice> slices;
    SubBlocks::forEach (queue, 0, c.numSamples, 0, nullptr, 0, [&slices] (const SubBlock& s)
                        {
                            Slice slice{ s.startSample, s.endSample, {} };
                            for (auto i = s.firstEvent; i < s.endEvent; ++i)
                                slice.positions.push_back (s.positionOf (s.event (i)));
                            slices.push_back (slice); });
    return slices;
}

const std::vector<uint8_t> noteOn{ 0x90, 60, 100 };
const std::vector<uint8_t> silentNoteOn{ 0x90, 60, 0 };
const std::vector<uint8_t> noteOff{ 0x80, 60, 0 };
const std::vector<uint8_t> controller{ 0xb0, 1, 64 };
const std::vector<uint8_t> pitchBend{ 0xe1, 0, 64 };
const std::vector<uint8_t> sustainUp{ 0xb2, 64, 0 };
} // namespace

class SubBlockCutting : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SubBlockCutting, SlicesStartAtNoteEventsAndTileTheBlock)
{
    const auto& c = GetParam();
    EXPECT_EQ (cut (c), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    SubBlockCutting,
    ::testing::Values (
        SplitCase{ "NoteOnControllerNoteOff", 512, { { 0, noteOn }, { 100, controller }, { 300, noteOff } }, { { 0, 300, { 0, 100 } }, { 300, 512, { 300 } } } },
        SplitCase{ "TwoNotesAtOnePosition", 512, { { 200, noteOn }, { 200, noteOn } }, { { 0, 200, {} }, { 200, 512, { 200, 200 } } } },
        SplitCase{ "SilentNoteOnSplitsLikeNoteOff", 512, { { 50, silentNoteOn } }, { { 0, 50, {} }, { 50, 512, { 50 } } } },
        SplitCase{ "NoMidi", 512, {}, { { 0, 512, {} } } },
        SplitCase{ "ControllersNeverSplit", 64, { { 10, controller }, { 20, controller } }, { { 0, 64, { 10, 20 } } } },
        SplitCase{ "PitchBendSplits", 64, { { 10, controller }, { 20, pitchBend } }, { { 0, 20, { 10 } }, { 20, 64, { 20 } } } },
        SplitCase{ "SustainPedalSplits", 64, { { 10, controller }, { 30, sustainUp } }, { { 0, 30, { 10 } }, { 30, 64, { 30 } } } },
        SplitCase{ "PositionsPastTheEndAreClampedIn", 512, { { 511, noteOn }, { 600, noteOff }, { 9000, controller } }, { { 0, 511, {} }, { 511, 512, { 511, 511, 511 } } } },
        SplitCase{ "NegativePositionsCountAsTheStart", 32, { { -5, noteOn }, { 8, noteOff } }, { { 0, 8, { 0 } }, { 8, 32, { 8 } } } },
        SplitCase{ "EmptyBlockKeepsItsMidi", 0, { { 0, noteOn }, { 3, noteOff } }, { { 0, 0, { 0, 0 } } } },
        SplitCase{ "SingleSampleBlock", 1, { { 0, noteOn }, { 0, noteOff } }, { { 0, 1, { 0, 0 } } } }),
    [] (const auto& info)
    { return std::string (info.param.name); });
