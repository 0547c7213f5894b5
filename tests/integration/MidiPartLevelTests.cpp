#include "IntegrationSupport.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"

#include "hosting/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace halvyn::integration;

// A MIDI-played part keeps the voice's level over two octaves either side of it, played as
// notes or reached by a bend, and is never much louder at any note, however low.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double noteSeconds = 0.25;
constexpr double heldSeconds = 0.2;
// The release's end, where each note is weighed up to.
constexpr double releaseSeconds = 0.02;
// Each note is weighed past its attack and before its release.
constexpr double weighedFrom = 0.08;
constexpr int lowestNote = 33;
constexpr int highestNote = 81;
// The input's note, A3.
constexpr int voiceNote = 57;
// A bend of 24 semitones on a channel of its own, whose full deflection is 48.
constexpr int bendSemitones = 24;
constexpr int bendChannelRange = 48;
constexpr int farBelow[] = { 0, 24 };

struct Played
{
    double start;
    int note;
    int bend; // semitones
};

std::vector<Played> playedNotes()
{
    std::vector<Played> played;

    for (int note = lowestNote; note <= highestNote; ++note)
        played.push_back ({ noteSeconds * static_cast<double> (played.size()), note, 0 });

    for (const auto bend : { -bendSemitones, bendSemitones })
        played.push_back ({ noteSeconds * static_cast<double> (played.size()), voiceNote, bend });

    for (const auto note : farBelow)
        played.push_back ({ noteSeconds * static_cast<double> (played.size()), note, 0 });

    return played;
}

juce::MidiMessageSequence sequenceOf (const std::vector<Played>& played)
{
    juce::MidiMessageSequence midi;
    int nextChannel = 2;

    for (const auto& p : played)
    {
        // A bent note plays on a channel of its own, its bend set before the note starts.
        const auto channel = p.bend != 0 ? nextChannel++ : 1;

        if (p.bend != 0)
        {
            const auto position = 8192 + p.bend * 8192 / bendChannelRange;
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, position), std::max (p.start - 0.05, 0.0));
        }

        midi.addEvent (juce::MidiMessage::noteOn (channel, p.note, 1.0f), p.start);
        midi.addEvent (juce::MidiMessage::noteOff (channel, p.note), p.start + heldSeconds);
    }

    midi.updateMatchedPairs();
    return midi;
}

double powerOf (const juce::AudioBuffer<float>& audio, int from, int count)
{
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = std::max (from, 0); i < std::min (from + count, audio.getNumSamples()); ++i)
            sum += static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);

    return sum / std::max (count, 1);
}

double db (double power)
{
    return 10.0 * std::log10 (power + 1.0e-30);
}

class MidiPartLevel : public testing::TestWithParam<bool>
{
};

TEST_P (MidiPartLevel, NotesAndBendsTwoOctavesAroundTheVoiceKeepItsLevelAndNoNoteIsFarLouder)
{
    const auto played = playedNotes();
    const auto seconds = noteSeconds * static_cast<double> (played.size()) + 0.1;
    const auto input = onBothChannels (halvyn::hosting::makeTestSignal (halvyn::hosting::TestSignal::vowel, rate, static_cast<int> (seconds * rate)));

    const auto instance = createInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);

    for (int part = 1; part <= 4; ++part)
        set (*instance, "Voice" + juce::String (part) + "State=Off");

    set (*instance, GetParam() ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, rate, blockSize);
    const auto outputs = halvyn::hosting::stream (*instance, input, sequenceOf (played), rate, blockSize);
    const auto& parts = busAudio (outputs, "All MIDI Halvyn");
    ASSERT_EQ (parts.getNumChannels(), 2);

    const auto weighed = static_cast<int> ((heldSeconds - releaseSeconds - weighedFrom) * rate);
    const auto voice = db (powerOf (input, static_cast<int> (weighedFrom * rate), weighed));
    // The notes sound when they are played; what they shift is the voice, latency behind,
    // which holds still.
    const auto levelOf = [&] (const Played& p)
    { return db (powerOf (parts, static_cast<int> ((p.start + weighedFrom) * rate), weighed)) - voice; };
    for (const auto& p : played)
    {
        const auto level = levelOf (p);
        const auto what = "note " + std::to_string (p.note) + (p.bend != 0 ? ", bend " + std::to_string (p.bend) : std::string());
        std::cout << "[ measured ] " << what << ": " << level << " dB re the voice\n";
        const auto sounding = p.note + p.bend;

        if (sounding >= voiceNote - bendSemitones && sounding <= voiceNote + bendSemitones)
        {
            EXPECT_LT (std::abs (level), 1.5) << what;
        }
    }

    // The loudest 20 ms anywhere against the voice's.
    const auto window = static_cast<int> (0.02 * rate);
    const auto hop = static_cast<int> (0.001 * rate);
    double loudest = -1000.0, at = 0.0;

    for (int start = 0; start + window <= parts.getNumSamples(); start += hop)
    {
        const auto level = db (powerOf (parts, start, window)) - voice;

        if (level > loudest)
        {
            loudest = level;
            at = start / rate;
        }
    }

    std::cout << "[ measured ] loudest 20 ms " << loudest << " dB re the voice at " << at << " s\n";
    EXPECT_LT (loudest, 3.0) << "at " << at << " s";
}

INSTANTIATE_TEST_SUITE_P (Timings, MidiPartLevel, testing::Bool(), [] (const testing::TestParamInfo<bool>& info)
                          { return std::string (info.param ? "RealTime" : "Analysed"); });
} // namespace

// A MIDI-played part adds nothing above the voice's band at any note from C1 to E7, under a
// voice at A4 or at G3, in either timing: however far below the voice it lies, its level is
// held without flattening its crests. The notes are played eight at a time, each on a bus of
// its own, and each part is judged against its own peak while its chord sounds. Eight parts
// ring when a chord is let go, so the oldest of them is choked rather than released, and its
// short fade is judged too.
namespace
{
constexpr int lowestClickNote = 24;
constexpr int highestClickNote = 100;
constexpr int notesAtOnce = 8;
constexpr double chordSeconds = 0.45;
constexpr double chordSpacing = 0.6;
constexpr double clickBandHz = 17500.0;
constexpr int clickFilterTaps = 383;
constexpr double loudestClickDb = -60.0;

struct MidiClickCase
{
    int voiceNote;
    bool realTime;
};

// The notes from lowest to highest, eight at a time, each chord held chordSeconds, under a
// steady voice at voiceNote; what the MIDI-played parts' buses give.
std::vector<halvyn::hosting::BusOutput> playChords (double sampleRate, int voiceNote, bool realTime, int lowest, int highest)
{
    const auto chords = (highest - lowest + notesAtOnce) / notesAtOnce;
    const auto seconds = chordSpacing * chords + 0.2;
    halvyn::voicelines::Voice voice;
    voice.hz = [hz = halvyn::voicelines::noteToHz (voiceNote)] (double)
    { return hz; };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    const auto input = halvyn::voicelines::sing (voice, seconds, sampleRate, 0.5f);
    juce::MidiMessageSequence midi;

    for (int note = lowest; note <= highest; ++note)
    {
        const auto start = chordSpacing * ((note - lowest) / notesAtOnce) + 0.1;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), start);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), start + chordSeconds);
    }

    midi.updateMatchedPairs();
    const auto instance = createInstance (sampleRate, blockSize);

    if (instance == nullptr)
        return {};

    for (int part = 1; part <= 4; ++part)
        set (*instance, "Voice" + juce::String (part) + "State=Off");

    set (*instance, realTime ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, sampleRate, blockSize);
    return halvyn::hosting::stream (*instance, input, midi, sampleRate, blockSize);
}

// A chord's span of a bus, from 50 ms before it starts to the next chord.
juce::AudioBuffer<float> chordSpan (const juce::AudioBuffer<float>& audio, double sampleRate, int chord)
{
    const auto from = static_cast<int> ((chordSpacing * chord + 0.05) * sampleRate);
    const auto count = std::max (std::min (static_cast<int> (chordSpacing * sampleRate), audio.getNumSamples() - from), 0);
    juce::AudioBuffer<float> span (audio.getNumChannels(), count);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        span.copyFrom (channel, 0, audio, channel, from, count);

    return span;
}

void expectNoClicks (const MidiClickCase& c)
{
    const auto chords = (highestClickNote - lowestClickNote + notesAtOnce) / notesAtOnce;
    const auto outputs = playChords (rate, c.voiceNote, c.realTime, lowestClickNote, highestClickNote);
    ASSERT_FALSE (outputs.empty());
    double loudest = -1000.0;
    int clickCount = 0, heard = 0;

    for (int bus = 1; bus <= notesAtOnce; ++bus)
    {
        const auto& audio = busAudio (outputs, "MIDI Voice " + juce::String (bus));

        for (int chord = 0; chord < chords; ++chord)
        {
            const auto span = chordSpan (audio, rate, chord);
            const auto count = span.getNumSamples();

            if (! (span.getMagnitude (0, count) > 1.0e-4f))
                continue;

            ++heard;
            const auto clicks = halvyn::analysis::clicksAbove (span, rate, clickBandHz, clickFilterTaps, loudestClickDb, 0, count, static_cast<int> (0.001 * rate));
            clickCount += clicks.count;

            if (clicks.loudestDb > loudest)
                loudest = clicks.loudestDb;

            EXPECT_LT (clicks.loudestDb, loudestClickDb) << "MIDI Voice " << bus << ", chord from note " << lowestClickNote + notesAtOnce * chord << ": " << clicks.count << " clicks";
        }
    }

    std::cout << "[ measured ] " << clickCount << " clicks, loudest " << loudest << " dB re the part's peak\n";
    // Silent parts add nothing either: nearly every note must have sounded to be weighed.
    EXPECT_GE (heard, notesAtOnce * (chords - 1)) << "parts that sounded";
}

class MidiPartClicks : public testing::TestWithParam<MidiClickCase>
{
};

TEST_P (MidiPartClicks, NoNoteFromC1ToE7AddsAnythingAbove17_5KHz)
{
    expectNoClicks (GetParam());
}

std::string midiClickCaseName (const testing::TestParamInfo<MidiClickCase>& info)
{
    return std::string (info.param.voiceNote == 69 ? "UnderA4" : "UnderG3") + (info.param.realTime ? "RealTime" : "Analysed");
}

INSTANTIATE_TEST_SUITE_P (VoicesAndTimings, MidiPartClicks, testing::Values (MidiClickCase{ 69, false }, MidiClickCase{ 69, true }, MidiClickCase{ 55, false }, MidiClickCase{ 55, true }), midiClickCaseName);

// A part's quickest fades, at a sample rate, under a voice at a note, in a timing.
struct RateCase
{
    double sampleRate;
    int voiceNote;
    bool realTime;
};

// When a chord of eight is let go, eight parts still ring, so the oldest of them, the chord's
// first note on the first bus, is choked rather than released. Its fade, a few milliseconds
// long, adds nothing above the voice's band at any sample rate, for chords from G#3 to B6.
constexpr int lowestChokedNote = 56;
constexpr int highestChordNote = 95;

// Where a part last reaches a thousandth of its peak in a span.
int soundEnd (const juce::AudioBuffer<float>& span)
{
    const auto floor = 1.0e-3f * span.getMagnitude (0, span.getNumSamples());
    const auto* samples = span.getReadPointer (0);
    auto end = span.getNumSamples() - 1;

    while (end > 0 && std::abs (samples[end]) < floor)
        --end;

    return end;
}

class MidiPartChoke : public testing::TestWithParam<RateCase>
{
};

TEST_P (MidiPartChoke, TheOldestOfEightPartsLetGoFallsSilentAtOnceAndAddsNothingAbove17_5KHz)
{
    const auto& c = GetParam();
    const auto chords = (highestChordNote - lowestChokedNote + 1) / notesAtOnce;
    const auto outputs = playChords (c.sampleRate, c.voiceNote, c.realTime, lowestChokedNote, highestChordNote);
    ASSERT_FALSE (outputs.empty());
    const auto& choked = busAudio (outputs, "MIDI Voice 1");
    const auto& released = busAudio (outputs, "MIDI Voice 2");
    // Judged from 10 ms before the chord is let go, in the span's own time.
    const auto letGo = static_cast<int> ((0.05 + chordSeconds - 0.01) * c.sampleRate);

    for (int chord = 0; chord < chords; ++chord)
    {
        const auto what = "chord from note " + std::to_string (lowestChokedNote + notesAtOnce * chord);
        const auto span = chordSpan (choked, c.sampleRate, chord);
        ASSERT_GT (span.getMagnitude (0, span.getNumSamples()), 1.0e-4f) << what;
        const auto clicks = halvyn::analysis::clicksAbove (span, c.sampleRate, clickBandHz, clickFilterTaps, loudestClickDb, letGo, span.getNumSamples(), static_cast<int> (0.001 * c.sampleRate));
        // A part released with it fades over the release, some milliseconds longer.
        const auto earlier = (soundEnd (chordSpan (released, c.sampleRate, chord)) - soundEnd (span)) / c.sampleRate;
        std::cout << "[ measured ] " << what << ": " << clicks.count << " clicks, loudest " << clicks.loudestDb << " dB re the part's peak; silent " << earlier * 1000.0 << " ms before a released part\n";
        EXPECT_LT (clicks.loudestDb, loudestClickDb) << what << ": " << clicks.count << " clicks";
        EXPECT_GT (earlier, 0.006) << what;
    }
}

const std::vector<RateCase> rateCases{ { 44100.0, 69, false }, { 44100.0, 69, true }, { 44100.0, 55, false }, { 44100.0, 55, true }, { 48000.0, 69, false }, { 48000.0, 69, true }, { 48000.0, 55, false }, { 48000.0, 55, true }, { 96000.0, 69, false }, { 96000.0, 69, true }, { 96000.0, 55, false }, { 96000.0, 55, true } };

std::string rateCaseName (const testing::TestParamInfo<RateCase>& info)
{
    return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz" + (info.param.voiceNote == 69 ? "UnderA4" : "UnderG3") + (info.param.realTime ? "RealTime" : "Analysed");
}

INSTANTIATE_TEST_SUITE_P (RatesVoicesAndTimings, MidiPartChoke, testing::ValuesIn (rateCases), rateCaseName);

// In mono mode a note played while the one before is still in its release fades that one out
// before its own attack. The fade, a few milliseconds long, adds nothing above the voice's
// band at any sample rate either.
constexpr int lowestRetriggeredNote = 64;
constexpr int highestRetriggeredNote = 95;
constexpr int retriggerStep = 3;
constexpr double retriggeredHeld = 0.2;
// Well inside the release, 20 ms long.
constexpr double retriggerGap = 0.002;

class MidiPartRetrigger : public testing::TestWithParam<RateCase>
{
};

TEST_P (MidiPartRetrigger, ANoteThatCutsTheReleaseBeforeItShortFadesItWithoutAddingAnythingAbove17_5KHz)
{
    const auto& c = GetParam();
    std::vector<double> starts;
    juce::MidiMessageSequence midi;

    for (int note = lowestRetriggeredNote; note <= highestRetriggeredNote; note += retriggerStep)
    {
        const auto start = 0.1 + static_cast<double> (starts.size()) * (retriggeredHeld + retriggerGap);
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), start);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), start + retriggeredHeld);
        starts.push_back (start);
    }

    midi.updateMatchedPairs();
    const auto seconds = starts.back() + retriggeredHeld + 0.3;
    halvyn::voicelines::Voice voice;
    voice.hz = [hz = halvyn::voicelines::noteToHz (c.voiceNote)] (double)
    { return hz; };
    voice.voiced = [] (double t)
    { return halvyn::voicelines::rise (t, 0.0, 0.03); };
    const auto input = halvyn::voicelines::sing (voice, seconds, c.sampleRate, 0.5f);
    const auto instance = createInstance (c.sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    for (int part = 1; part <= 4; ++part)
        set (*instance, "Voice" + juce::String (part) + "State=Off");

    set (*instance, "MidiPolyMode=Mono");
    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");
    prepareAndSettle (*instance, 2, c.sampleRate, blockSize);
    // The parts sound the latency told after their notes.
    const auto latency = instance->getLatencySamples() / c.sampleRate;
    const auto outputs = halvyn::hosting::stream (*instance, input, midi, c.sampleRate, blockSize);
    const auto& part = busAudio (outputs, "MIDI Voice 1");
    ASSERT_GT (part.getMagnitude (0, part.getNumSamples()), 1.0e-4f);

    // From just before each release to the first milliseconds of the next attack.
    for (size_t k = 1; k < starts.size(); ++k)
    {
        const auto what = "note " + std::to_string (lowestRetriggeredNote + retriggerStep * static_cast<int> (k));
        const auto from = static_cast<int> ((starts[k] - retriggerGap - 0.001 + latency) * c.sampleRate);
        const auto to = static_cast<int> ((starts[k] + 0.005 + latency) * c.sampleRate);
        const auto clicks = halvyn::analysis::clicksAbove (part, c.sampleRate, clickBandHz, clickFilterTaps, loudestClickDb, from, to, static_cast<int> (0.001 * c.sampleRate));
        std::cout << "[ measured ] " << what << ": " << clicks.count << " clicks, loudest " << clicks.loudestDb << " dB re the part's peak\n";
        EXPECT_LT (clicks.loudestDb, loudestClickDb) << what << ": " << clicks.count << " clicks";
    }
}

INSTANTIATE_TEST_SUITE_P (RatesVoicesAndTimings, MidiPartRetrigger, testing::ValuesIn (rateCases), rateCaseName);
} // namespace
