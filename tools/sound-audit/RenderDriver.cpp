/*
 * Renders an audit case by streaming its input through a newly created module instance, as a host
 * would play it, and measures the time each block takes. The steps run in a fixed order: create
 * the instance, restore any preset, apply the case's settings, prepare it, then wait for the
 * latency report before streaming. Because settings come after the preset, they land on top of the
 * preset's state. The MIDI helpers move controllers and bends onto samples where both block sizes
 * start a block, so renders at two sizes can be compared.
 */
#include "RenderDriver.h"

#include <chrono>
#include <numeric>
#include <stdexcept>

namespace halvyn::audit
{
// Each output channel gets a copy of input channel 0, so a two-channel track carries the mono
// input on both sides.
juce::AudioBuffer<float> trackInput (const AuditInput& input, int channels)
{
    juce::AudioBuffer<float> track (channels, input.audio.getNumSamples());

    for (int channel = 0; channel < channels; ++channel)
        track.copyFrom (channel, 0, input.audio, 0, 0, input.audio.getNumSamples());

    return track;
}

bool isNoteEvent (const juce::MidiMessage& m)
{
    // Meta events count as notes here, so they stay where they are and never make a sequence
    // block-bound.
    return m.isNoteOnOrOff() || m.isMetaEvent();
}

bool hasBlockBoundEvents (const juce::MidiMessageSequence& midi)
{
    for (const auto* event : midi)
        if (! isNoteEvent (event->message))
            return true;

    return false;
}

juce::MidiMessageSequence withEventsOnSharedBlockStarts (const juce::MidiMessageSequence& midi, double sampleRate, int blockSize, int otherBlockSize)
{
    // Example: blocks of 512 and 480 give a grid of 7680. At 48 kHz, an event at 0.2 s is sample
    // 9600, and 9600 / 7680 * 7680 = 7680, so it moves to 0.16 s. Integer division floors, so
    // events only move earlier.
    const auto grid = std::lcm (static_cast<juce::int64> (blockSize), static_cast<juce::int64> (otherBlockSize));
    juce::MidiMessageSequence moved;

    for (const auto* event : midi)
    {
        auto message = event->message;

        if (! isNoteEvent (message))
        {
            const auto position = std::llround (message.getTimeStamp() * sampleRate);
            message.setTimeStamp (static_cast<double> (position / grid * grid) / sampleRate);
        }

        moved.addEvent (message);
    }

    // Moved events can now come before events they used to follow, so the sequence is sorted first
    // and the note on/off pairs are linked again afterwards.
    moved.sort();
    moved.updateMatchedPairs();
    return moved;
}

namespace
{
constexpr int costPasses = 5;
// The module reports its latency from its message-thread timer: on a loaded machine the
// first report can take far longer than usual, and figures aligned on no latency at all
// are wrong, not worse.
constexpr int latencyReportTimeoutMs = 20000;
constexpr int latencySettleMs = hosting::latencyReportWaitMs;

int reportedLatency (juce::AudioPluginInstance& instance, const juce::String& caseName)
{
    if (! hosting::pumpMessagesUntil ([&instance]
                                      { return instance.getLatencySamples() > 0; },
                                      latencyReportTimeoutMs))
        throw std::runtime_error ((caseName + ": the module reported no latency").toStdString());

    // A report made before the case's settings took hold is corrected on a later tick.
    hosting::pumpMessages (latencySettleMs);
    return instance.getLatencySamples();
}

void restorePreset (juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    auto xml = preset.state.createXml();
    xml->setAttribute ("PresetName", preset.name.toUpperCase());
    xml->setAttribute ("HasPresetBeenModified", false);
    hosting::restoreState (instance, hosting::withPluginState (hosting::saveState (instance), *xml));
}
} // namespace

Render renderCase (hosting::ModuleHost& host, const juce::File& module, const AuditCase& c, const AuditInput& input, int blockSize, const FactoryPreset* preset, const juce::MidiMessageSequence* midi)
{
    juce::String error;
    const auto instance = host.createInstance (module, c.sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error (error.toStdString());

    if (preset != nullptr)
        restorePreset (*instance, *preset);

    for (const auto& setting : settingsOf (c))
        if (! hosting::applySetting (*instance, setting, error))
            throw std::runtime_error ((c.name + ": " + error).toStdString());

    hosting::prepareForRender (*instance, c.channels, c.sampleRate, blockSize);

    Render render;
    render.latency = reportedLatency (*instance, c.name);

    const auto track = trackInput (input, c.channels);
    // Ceiling division: 1000 samples in blocks of 512 make 2 blocks.
    const auto blocks = (track.getNumSamples() + blockSize - 1) / blockSize;
    // A cost is the quickest of a few passes: other work on the machine only ever adds time.
    const auto passes = c.kind == CaseKind::cost ? costPasses : 1;

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto started = std::chrono::steady_clock::now();
        render.buses = hosting::stream (*instance, track, midi != nullptr ? *midi : input.midi, c.sampleRate, blockSize);
        const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - started).count();
        // The max keeps an empty input from dividing by zero.
        const auto perBlock = elapsed / std::max (1, blocks);
        // The first pass sets the figure and later passes keep only the minimum. The buses come
        // from the last pass.
        render.microsecondsPerBlock = pass == 0 ? perBlock : std::min (render.microsecondsPerBlock, perBlock);
    }

    instance->releaseResources();
    return render;
}
} // namespace halvyn::audit
