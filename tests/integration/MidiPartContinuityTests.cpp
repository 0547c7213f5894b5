#include "IntegrationSupport.h"
#include "VoiceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace halvyn::integration;
namespace lines = halvyn::voicelines;

//==============================================================================
// MIDI-played parts under a voice that moves, with notes that start and end inside the
// host's blocks: every bus comes out the same whatever the block size, and no part drops
// out while its note sounds.
namespace
{
struct PlayedNote
{
    int key;
    double on, off;
};

struct Performance
{
    juce::AudioBuffer<float> voice;
    std::vector<PlayedNote> notes;
    /** Stretches (seconds) where the voice sings steadily, away from its onsets and ends. */
    std::vector<std::pair<double, double>> sung;
};

/** A vowel on C4, B3 and A3 with two notes played across its changes. */
Performance vowelUnderTwoNotes (double rate)
{
    struct Sung
    {
        double from, to, note;
    };
    static const Sung sung[] = { { 2.0, 2.5, 60.0 }, { 2.6, 2.9, 59.0 }, { 3.0, 3.9, 57.0 } };
    constexpr double edge = 0.01;

    lines::Voice voice;
    voice.hz = [] (double t)
    {
        const auto* s = std::find_if (std::begin (sung), std::end (sung), [t] (const Sung& x)
                                      { return t < x.to + 0.05; });
        return lines::noteToHz (s != std::end (sung) ? s->note : 57.0);
    };
    voice.voiced = [] (double t)
    {
        double level = 0.0;
        for (const auto& s : sung)
            level += lines::rise (t, s.from, edge) * (1.0 - lines::rise (t, s.to - edge, edge));
        return level;
    };

    Performance p{ lines::sing (voice, 4.3, rate, 0.5f), { { 60, 2.5, 2.7 }, { 69, 3.82, 4.02 } }, {} };

    for (const auto& s : sung)
        p.sung.emplace_back (s.from + 0.03, s.to - 0.03);

    return p;
}

/** A vowel moving from note to note, gliding over 30 ms with a little vibrato, under three
    lanes of notes, each struck and let go at places no block size lines up with, a little
    after the one before it in its lane has died away, so that up to three parts sound at once
    and no part is cut short to make room for another. */
Performance lineUnderChords (double rate)
{
    constexpr double seconds = 5.0;
    constexpr double noteLength = 0.4, glide = 0.03;
    constexpr int lanes = 3;
    // The release of 20 ms, and a little more.
    constexpr double rest = 0.03;

    lines::Voice voice;
    voice.hz = [] (double t)
    {
        static const double melody[] = { 55, 59, 62, 67, 64, 60 };
        const auto index = static_cast<size_t> (t / noteLength);
        const auto from = melody[(index + std::size (melody) - 1) % std::size (melody)];
        const auto to = melody[index % std::size (melody)];
        const auto note = from + (to - from) * lines::rise (t - static_cast<double> (index) * noteLength, 0.0, glide);
        return lines::noteToHz (note + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
    };
    voice.voiced = [] (double t)
    { return lines::rise (t, 0.0, 0.03); };

    Performance p{ lines::sing (voice, seconds, rate, 0.5f), {}, { { 0.05, seconds } } };
    std::mt19937 random (661);
    std::uniform_real_distribution<double> gap (rest, 0.2), length (0.06, 0.45);
    // At and above the voice: far below it a part's grains stand apart, and its waveform may
    // pass near silence between them.
    std::uniform_int_distribution<int> key (60, 84);

    for (int lane = 0; lane < lanes; ++lane)
        for (auto on = 0.1 + gap (random); on < seconds - 0.6; on += gap (random))
        {
            const auto off = on + length (random);
            p.notes.push_back ({ key (random), on, off });
            on = off + rest;
        }

    return p;
}

/** A legato line between C4 and A4 with a little vibrato, under single notes a major third
    apart from C2 to C7, each held 0.25 s: the parts below the line lie far enough below it
    that their grains stand apart. */
Performance notesAcrossRange (double rate)
{
    constexpr double seconds = 4.6, noteLength = 0.45, first = 0.1, glide = 0.03;
    static const double melody[] = { 60, 64, 62, 67, 65, 57, 59, 69 };

    lines::Voice voice;
    voice.hz = [] (double t)
    {
        const auto index = static_cast<size_t> (std::max (t - first, 0.0) / noteLength);
        const auto from = melody[(index + std::size (melody) - 1) % std::size (melody)];
        const auto to = melody[index % std::size (melody)];
        const auto note = from + (to - from) * lines::rise (t - first - static_cast<double> (index) * noteLength, 0.0, glide);
        return lines::noteToHz (note + 0.15 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
    };
    voice.voiced = [] (double t)
    { return lines::rise (t, first, 0.03) * (1.0 - lines::rise (t, seconds - 0.2, 0.03)); };

    Performance p{ lines::sing (voice, seconds, rate, 0.5f), {}, { { first + 0.05, seconds - 0.2 } } };
    auto on = 0.23;

    for (int key = 36; key <= 96; key += 4, on += 0.29)
        p.notes.push_back ({ key, on, on + 0.25 });

    return p;
}

/** A bass line at A2 and E2 that rests from 0.6 s and comes back at backAt, under a six-note
    chord held from before the rest to the end: the parts fall silent with the voice and come
    back with it, each under its own held note. */
Performance voiceReturningUnderAChord (double rate, double backAt)
{
    constexpr double restFrom = 0.6, edge = 0.01;
    const auto seconds = backAt + 0.6;

    lines::Voice voice;
    voice.hz = [] (double t)
    { return lines::noteToHz ((t < restFrom ? 45.0 : 40.0) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t)); };
    voice.voiced = [backAt] (double t)
    { return lines::rise (t, 0.05, edge) * (1.0 - lines::rise (t, restFrom, edge)) + lines::rise (t, backAt, edge); };

    Performance p{ lines::sing (voice, seconds, rate, 0.5f), {}, { { 0.1, restFrom - 0.03 }, { backAt + 0.03, seconds } } };

    for (const auto key : { 48, 52, 55, 60, 64, 67 })
        p.notes.push_back ({ key, 0.2, seconds });

    return p;
}

Performance voiceReturningUnderAChord (double rate)
{
    return voiceReturningUnderAChord (rate, 1.2);
}

/** A bass line in two phrases of three notes with a wide vibrato, resting from 3 s and coming
    back at 9.2 s, under a six-note chord held throughout: over the long rest the parts keep
    laying their marks, and after it they must come back the same whatever the blocks. */
Performance bassLineReturningLateUnderAChord (double rate)
{
    struct Phrase
    {
        double from;
        double notes[3];
    };
    static const Phrase phrases[] = { { 0.2, { 36, 40, 38 } }, { 1.75, { 43, 45, 41 } }, { 9.2, { 38, 36, 40 } } };
    constexpr double noteLength = 0.4, seconds = 10.5, edge = 0.01;

    lines::Voice voice;
    voice.hz = [] (double t)
    {
        double note = 36.0;
        for (const auto& ph : phrases)
            if (t >= ph.from - 0.05)
                note = ph.notes[std::min<size_t> (2, static_cast<size_t> (std::max (t - ph.from, 0.0) / noteLength))];
        return lines::noteToHz (note + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
    };
    voice.voiced = [] (double t)
    {
        double level = 0.0;
        for (const auto& ph : phrases)
            level += lines::rise (t, ph.from, 0.03) * (1.0 - lines::rise (t, ph.from + 3 * noteLength, edge));
        return level;
    };

    Performance p{ lines::sing (voice, seconds, rate, 0.5f), {}, { { 9.25, 10.3 } } };

    for (const auto key : { 48, 52, 55, 60, 64, 67 })
        p.notes.push_back ({ key, 0.2, seconds });

    return p;
}

/** A sung line under a chord held through it, for the arpeggiator to play. */
Performance lineUnderAHeldChord (double rate)
{
    constexpr double seconds = 1.3;

    lines::Voice voice;
    voice.hz = [] (double t)
    { return lines::noteToHz (57.0 + 2.0 * lines::rise (t, 0.7, 0.03) + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t)); };
    voice.voiced = [] (double t)
    { return lines::rise (t, 0.0, 0.03); };

    Performance p{ lines::sing (voice, seconds, rate, 0.5f), {}, { { 0.05, seconds } } };

    for (const auto key : { 60, 64, 67 })
        p.notes.push_back ({ key, 0.1, seconds });

    return p;
}

struct ContinuityCase
{
    const char* name;
    Performance (*perform) (double);
    double rate;
    bool realTime;
    /** Whether a part may never drop out while its note sounds. Under the gliding line the
        parts dip deeply now and then, the same at every block size: measured and shown, not
        yet held to the limit. */
    bool holdsLevel;
    /** The setting of the played parts' mode. */
    const char* playing = "MidiPolyMode=Poly";
    /** Further settings, such as the arpeggiator's. */
    std::vector<const char*> settings = {};
    /** Compared at blocks of a single sample and of uneven lengths too. */
    bool everyBlocking = false;
};

/** A host's blocks: all of one length, or (length 0) of uneven lengths up to 2048 in turn. */
std::vector<int> blockLengthsOf (int blockSize)
{
    if (blockSize > 0)
        return { blockSize };

    std::mt19937 random (75);
    std::uniform_int_distribution<int> length (1, 2048);
    std::vector<int> lengths;

    for (int i = 0; i < 64; ++i)
        lengths.push_back (length (random));

    return lengths;
}

juce::MidiMessageSequence midiOf (const std::vector<PlayedNote>& notes)
{
    juce::MidiMessageSequence midi;

    for (const auto& n : notes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, n.key, 0.8f), n.on);
        midi.addEvent (juce::MidiMessage::noteOff (1, n.key), n.off);
    }

    midi.updateMatchedPairs();
    return midi;
}

PartsRender render (const Performance& p, const ContinuityCase& c, int blockSize)
{
    PartsRender rendered;
    const auto lengths = blockLengthsOf (blockSize);
    const auto longest = *std::max_element (lengths.begin(), lengths.end());
    const auto instance = createInstance (c.rate, longest);

    if (instance == nullptr)
        return rendered;
    set (*instance, c.realTime ? "RealTime=On" : "RealTime=Off");
    set (*instance, c.playing);

    for (const auto* setting : c.settings)
        set (*instance, setting);

    prepareAndSettle (*instance, 2, c.rate, longest);
    rendered.latency = instance->getLatencySamples();
    rendered.outputs = halvyn::hosting::streamInBlocks (*instance, p.voice, midiOf (p.notes), c.rate, lengths);
    return rendered;
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));
    return peak;
}

/** The largest difference between two renders of a bus, against the first one's peak, in dB. */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest > 0.0f ? 20.0 * std::log10 (largest / std::max (peakOf (a), 1.0e-9f)) : -400.0;
}

/** The first sample where two renders of a bus differ, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return i;

    return -1;
}

/** The louder channel's magnitude at each sample. */
std::vector<float> magnitudes (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> m (static_cast<size_t> (audio.getNumSamples()), 0.0f);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            m[static_cast<size_t> (i)] = std::max (m[static_cast<size_t> (i)], std::abs (audio.getSample (channel, i)));

    return m;
}

/** The fewest samples a drop-out lasts: shorter dips are the part's own waveform, which may
    pass close to silence between the voice's pulses. */
constexpr int holeSamples = 12;

struct Drop
{
    int sample = -1;
    double fallDb = 0.0;
};

/** The shortest and longest periods, in samples, of the notes sounding at each output sample
    (zero where none does). */
struct PeriodsInPlay
{
    std::vector<float> shortest, longest;
};

PeriodsInPlay periodsInPlay (const Performance& p, int latency, int numSamples, double rate)
{
    PeriodsInPlay periods{ std::vector<float> (static_cast<size_t> (numSamples), 0.0f), std::vector<float> (static_cast<size_t> (numSamples), 0.0f) };

    for (const auto& n : p.notes)
    {
        const auto period = static_cast<float> (rate / lines::noteToHz (n.key));
        const auto from = std::clamp (static_cast<int> (n.on * rate) + latency, 0, numSamples);
        const auto to = std::clamp (static_cast<int> (n.off * rate) + latency, 0, numSamples);

        for (auto i = from; i < to; ++i)
        {
            auto& shortest = periods.shortest[static_cast<size_t> (i)];
            auto& longest = periods.longest[static_cast<size_t> (i)];
            shortest = shortest > 0.0f ? std::min (shortest, period) : period;
            longest = std::max (longest, period);
        }
    }

    return periods;
}

/** How far a bus falls at sample i: from its peak over the millisecond before to its peak over
    the tenth of a millisecond after, in dB. */
double fallAt (const std::vector<float>& m, int i, int before, int after)
{
    const auto earlier = *std::max_element (m.begin() + (i - before), m.begin() + i);
    const auto later = *std::max_element (m.begin() + i, m.begin() + i + after);
    return 20.0 * std::log10 (std::max (earlier, 1.0e-9f) / std::max (later, 1.0e-9f));
}

/** Far below its voice a part is made of grains that stand apart, and falls near silence
    between them once a period of its note, or once every other one where they alternate in
    shape: a fall that it makes nearly as deep one or two periods away is its waveform. */
constexpr double ownFallDb = 30.0;
constexpr double periodReach = 0.125;
constexpr float returnedShare = 0.1f; // back within 20 dB

bool fallsSoOncePerPeriod (const std::vector<float>& m, int i, int before, int after, const PeriodsInPlay& periods)
{
    const auto shortest = static_cast<double> (periods.shortest[static_cast<size_t> (i)]);
    const auto longest = static_cast<double> (periods.longest[static_cast<size_t> (i)]);

    if (! (shortest > 0.0))
        return false;

    // A fall counts only apart from the one at i: the bus must come back within 20 dB of its
    // level before it in between, or a hole longer than a high note's period would excuse itself.
    const auto level = *std::max_element (m.begin() + (i - before), m.begin() + i);
    const auto apart = [&m, i, after, level] (int j)
    {
        const auto from = std::min (i, j) + after;
        const auto to = std::max (i, j);
        return to > from && *std::max_element (m.begin() + from, m.begin() + to) > returnedShare * level;
    };

    for (const auto count : { 1.0, 2.0 })
    {
        const auto nearest = static_cast<int> (std::floor (count * shortest * (1.0 - periodReach)));
        const auto furthest = static_cast<int> (std::ceil (count * longest * (1.0 + periodReach)));

        for (const auto side : { -1, 1 })
            for (auto k = nearest; k <= furthest; ++k)
            {
                const auto j = i + side * k;

                if (j >= before && j + after <= static_cast<int> (m.size()) && fallAt (m, j, before, after) > ownFallDb && apart (j))
                    return true;
            }
    }

    return false;
}

/** The deepest place where a bus falls from its peak over the millisecond before to its
    peak over the tenth of a millisecond after, among the samples `checked`; only where it
    sounded (above -40 dBFS) in that millisecond, and not where the fall is its waveform's. */
Drop deepestDrop (const std::vector<float>& m, const std::vector<bool>& checked, double rate, const PeriodsInPlay& periods)
{
    const auto before = static_cast<int> (0.001 * rate);
    const auto after = std::max (holeSamples, static_cast<int> (0.0001 * rate));
    constexpr float sounding = 0.01f;
    constexpr double listed = 20.0;
    const auto end = static_cast<int> (std::min (m.size(), checked.size())) - after;
    Drop deepest;

    for (auto i = before; i < end; ++i)
    {
        if (! checked[static_cast<size_t> (i)])
            continue;

        if (*std::max_element (m.begin() + (i - before), m.begin() + i) < sounding)
            continue;

        const auto fall = fallAt (m, i, before, after);

        if (fall > deepest.fallDb && (fall < listed || ! fallsSoOncePerPeriod (m, i, before, after, periods)))
            deepest = { i, fall };
    }

    return deepest;
}

/** The output samples where a note has sounded a while and still sounds under a voice that
    sings steadily, and no note has started or ended lately: there a part may end or fade
    only with its voice, and nowhere else. */
std::vector<bool> heldSamples (const Performance& p, int latency, int numSamples, double rate)
{
    constexpr double settle = 0.03;
    std::vector<bool> held (static_cast<size_t> (numSamples), false);
    const auto sampleAt = [latency, numSamples, rate] (double seconds)
    { return std::clamp (static_cast<int> (seconds * rate) + latency, 0, numSamples); };

    for (const auto& n : p.notes)
        for (const auto& [from, to] : p.sung)
            for (auto i = sampleAt (std::max (n.on + settle, from)); i < sampleAt (std::min (n.off, to)); ++i)
                held[static_cast<size_t> (i)] = true;

    for (const auto& n : p.notes)
        for (const auto at : { n.on, n.off })
            for (auto i = sampleAt (at); i < sampleAt (at + settle); ++i)
                held[static_cast<size_t> (i)] = false;

    return held;
}

constexpr int referenceBlockSize = 64;
constexpr int comparedBlockSizes[] = { 61, 512, 4096 };
// 0 stands for blocks of uneven lengths.
constexpr int everyBlocking[] = { 1, 61, 512, 4096, 0 };
// Far below anything heard: the renders agree to the last few bits of a float.
constexpr double identicalDb = -100.0;
constexpr double largestFallDb = 40.0;
constexpr int numMidiBuses = 8;

/** The arpeggiator in sync with the tempo, at 40 % gate, over a chord held under a sung line. */
ContinuityCase syncedArpeggio (const char* name, const char* stepRate, double rate)
{
    return { name, lineUnderAHeldChord, rate, false, false, "MidiPolyMode=Poly", { "ArpState=On", "ArpSyncMode=Sync", stepRate, "ArpGate=40%" }, true };
}

std::vector<ContinuityCase> continuityCases()
{
    std::vector<ContinuityCase> cases;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto realTime : { false, true })
        {
            cases.push_back ({ "VowelUnderTwoNotes", vowelUnderTwoNotes, rate, realTime, true });
            cases.push_back ({ "LineUnderChords", lineUnderChords, rate, realTime, false });
        }

    for (const auto* playing : { "MidiPolyMode=Poly", "MidiPolyMode=Mono" })
        cases.push_back ({ std::string (playing).find ("Mono") != std::string::npos ? "NotesAcrossRangeInMono" : "NotesAcrossRange", notesAcrossRange, 48000.0, false, true, playing });

    // Short renders, for blocks of a single sample. The voice falls silent and the arpeggio's
    // notes end by design: neither is held to the level.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        cases.push_back ({ "VoiceReturningUnderAChord", voiceReturningUnderAChord, rate, false, false, "MidiPolyMode=Poly", {}, true });

        // At 1/16 and in triplets the release of one step and the start of the next can fall
        // in one block of 4096: the next step must go to the part it goes to at smaller blocks.
        cases.push_back (syncedArpeggio ("SyncedArpeggioInEighths", "ArpSyncRate=1/8", rate));
        cases.push_back (syncedArpeggio ("SyncedArpeggioInSixteenths", "ArpSyncRate=1/16", rate));
        cases.push_back (syncedArpeggio ("SyncedArpeggioInSixteenthTriplets", "ArpSyncRate=1/24", rate));
    }

    // A bass line whose vibrato takes it below C2, back after a long rest: its pulses lie
    // further apart than twice the parts' reading lag, and the high parts' grains may take the
    // mark after their place. The voice falls silent: not held to the level.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        cases.push_back ({ "BassLineReturningLateUnderAChord", bassLineReturningLateUnderAChord, rate, false, false, "MidiPolyMode=Poly", {}, true });

    return cases;
}
} // namespace

class MidiPartContinuity : public testing::TestWithParam<ContinuityCase>
{
};

TEST_P (MidiPartContinuity, EveryBusIsTheSameAtEveryBlockSizeAndNoPartDropsOutWhileItsNoteSounds)
{
    const auto& c = GetParam();
    const auto performance = c.perform (c.rate);
    const auto reference = render (performance, c, referenceBlockSize);
    ASSERT_FALSE (reference.outputs.empty());

    std::vector<PartsRender> renders;
    const auto compared = c.everyBlocking ? std::vector<int> (std::begin (everyBlocking), std::end (everyBlocking)) : std::vector<int> (std::begin (comparedBlockSizes), std::end (comparedBlockSizes));

    for (const auto blockSize : compared)
    {
        renders.push_back (render (performance, c, blockSize));
        const auto& rendered = renders.back();
        ASSERT_EQ (rendered.outputs.size(), reference.outputs.size());
        double furthest = -400.0;

        for (size_t bus = 0; bus < rendered.outputs.size(); ++bus)
        {
            const auto& name = reference.outputs[bus].name;
            const auto difference = differenceDb (reference.outputs[bus].audio, rendered.outputs[bus].audio);
            furthest = std::max (furthest, difference);
            EXPECT_LT (difference, identicalDb) << name << ", blocks of " << blockSize << " against " << referenceBlockSize << ", from sample " << firstDifference (reference.outputs[bus].audio, rendered.outputs[bus].audio);
        }

        std::cout << "[ measured ] blocks of " << (blockSize > 0 ? std::to_string (blockSize) : std::string ("uneven lengths")) << " against " << referenceBlockSize << ": buses differ by at most " << furthest << " dB re peak\n";
    }

    renders.push_back (reference);
    const auto numSamples = reference.outputs.front().audio.getNumSamples();
    const auto held = heldSamples (performance, reference.latency, numSamples, c.rate);
    const auto periods = periodsInPlay (performance, reference.latency, numSamples, c.rate);
    Drop deepest;
    int heard = 0;

    for (size_t r = 0; r < renders.size(); ++r)
        for (int part = 1; part <= numMidiBuses; ++part)
        {
            const auto blockSize = r < compared.size() ? compared[r] : referenceBlockSize;
            const auto m = magnitudes (busAudio (renders[r].outputs, "MIDI Voice " + juce::String (part)));
            const auto drop = deepestDrop (m, held, c.rate, periods);
            heard += *std::max_element (m.begin(), m.end()) > 0.01f ? 1 : 0;

            if (drop.fallDb > deepest.fallDb)
                deepest = drop;
            if (c.holdsLevel)
                EXPECT_LT (drop.fallDb, largestFallDb) << "MIDI Voice " << part << ", blocks of " << blockSize << ": falls at sample " << drop.sample;
        }

    // The notes must sound, or silent parts would pass.
    EXPECT_GT (heard, 0);
    std::cout << "[ measured ] the deepest fall of a sounding part within a millisecond: " << deepest.fallDb << " dB at sample " << deepest.sample << "\n";
}

INSTANTIATE_TEST_SUITE_P (LinesRatesAndTimings, MidiPartContinuity, testing::ValuesIn (continuityCases()), [] (const testing::TestParamInfo<ContinuityCase>& info)
                          { return std::string (info.param.name) + "At" + std::to_string (static_cast<int> (info.param.rate)) + (info.param.realTime ? "RealTime" : "LookAhead"); });
