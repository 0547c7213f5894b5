/*
 * Turns one audit case's renders into named figures for the report. measureCase chooses the
 * measures by case kind: harmony cases measure each part bus and the main mix against the input
 * for level, onsets, releases, phase and pitch; played cases measure the MIDI buses for gaps,
 * clicks, entry and level against the voice; preset cases measure only the main bus; cost cases
 * record time per block. Every kind then holds the renders at other block sizes against their
 * references. All figures pass through a Collector that labels them with case, bus and measure, in
 * the order measured. A bus looked up by name that is absent throws.
 */
#include "CaseMeasures.h"

#include "Limits.h"
#include "SignalAnalysis.h"
#include "VoiceLines.h"
#include "measures/Clicks.h"
#include "measures/Coherence.h"
#include "measures/Identity.h"
#include "measures/LevelMeasures.h"
#include "measures/PitchMeasures.h"
#include "measures/PlayedParts.h"
#include "measures/VoiceComponent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace halvyn::audit
{
namespace
{
const juce::String mainBus = "Main Output";
const juce::String playedPrefix = "MIDI";
// A note must outlast 0.18 s (both margins together) to give a steady span at all.
constexpr double settledAfter = 0.12, beforeRelease = 0.06; // seconds of a note left out of its steady span
// The window after a note's start taken as its steady level when judging the onset; with
// beforeRelease, a note must exceed 0.41 s to be judged.
constexpr double onsetSteadyFrom = 0.15, onsetSteadyTo = 0.35;
// Release windows at a note's end; their lengths match the "last 10 ms" and "last 20 ms" labels
// below.
constexpr double shortReleaseSeconds = 0.01, longReleaseSeconds = 0.02;
// Seconds skipped at the start of each MIDI note before its played and voice power are summed.
constexpr double playedSettle = 0.08;
// How long after its note's end a played part may still be heard.
constexpr double playedReleaseReach = 0.5;
// A bus whose steady level against the input lies below this gets no onset or release figures.
constexpr double carriesInputDb = -40.0;
// A note after this long a silence starts a phrase: the parts fell silent with the voice and
// must enter with it.
constexpr double phraseRestSeconds = 0.1;

// Gathers figures for one case into the caller's vector, so that no measuring function needs the
// case name.
class Collector
{
public:
    Collector (const juce::String& caseName, std::vector<Figure>& into)
        : name (caseName)
        , figures (into)
    {
    }

    // Each figure's label is "case | bus | measure"; with no limit given the figure carries
    // noLimit.
    void add (const juce::String& bus, const juce::String& measure, double value, Unit unit, Sense sense, double limit = noLimit)
    {
        figures.push_back ({ name + " | " + bus + " | " + measure, value, unit, sense, limit });
    }

private:
    juce::String name;
    // Held by reference: the vector passed in must outlive the Collector, as it does in
    // measureCase.
    std::vector<Figure>& figures;
};

// Linear search by exact name; the first match wins, and no match throws rather than returning a
// silent buffer.
const juce::AudioBuffer<float>& busNamed (const std::vector<hosting::BusOutput>& buses, const juce::String& name)
{
    for (const auto& bus : buses)
        if (bus.name == name)
            return bus.audio;

    throw std::runtime_error (("the module has no bus " + name).toStdString());
}

// The bus's channels averaged, from the latency on: what lines up with the input.
std::vector<float> alignedMono (const juce::AudioBuffer<float>& audio, int latency, int length)
{
    // Always `length` samples long: samples beyond the bus's end stay zero, so with latency 256
    // and 1000 samples of bus, only the first 744 are filled.
    std::vector<float> mono (static_cast<size_t> (length), 0.0f);
    const auto channels = audio.getNumChannels();

    for (int i = 0; i < length && i + latency < audio.getNumSamples(); ++i)
    {
        float sum = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            sum += audio.getSample (channel, i + latency);

        // Dividing by at least one keeps a bus without channels from dividing by zero; its mono
        // stays all zeros.
        mono[static_cast<size_t> (i)] = sum / static_cast<float> (std::max (1, channels));
    }

    return mono;
}

std::vector<Span> steadySpans (const AuditInput& input)
{
    std::vector<Span> spans;

    for (const auto& n : input.notes)
        if (n.end - n.start > settledAfter + beforeRelease)
            spans.push_back ({ n.start + settledAfter, n.end - beforeRelease });

    // With no note long enough, the whole input counts as steady, so the level measures never get
    // an empty span list.
    if (spans.empty())
        spans.push_back ({ 0.0, input.audio.getNumSamples() / input.sampleRate });

    return spans;
}

// Only these kinds put the steady-level limit on a part.
bool isSung (InputKind kind)
{
    switch (kind)
    {
        case InputKind::lowLine:
        case InputKind::middleLine:
        case InputKind::highLine:
        case InputKind::onsets:
        case InputKind::lowVowel:
        case InputKind::baritoneLine:
        case InputKind::bassLine:
        case InputKind::vowelG2: return true;
        default: break;
    }

    return false;
}

bool isSpoken (InputKind kind)
{
    return kind == InputKind::speechLow || kind == InputKind::speechHigh || kind == InputKind::maleSpeech || kind == InputKind::deepSpeech;
}

// Only these kinds put the 50 ms swing limit on a part.
bool isHeldVowel (InputKind kind)
{
    return kind == InputKind::lowVowel || kind == InputKind::vowelG2;
}

// How a bus enters at each phrase start after silence: how long after the voice it comes
// within 10 dB of its steady level (median and latest), and its softest first 30 ms against
// its steady level beyond the input's own. Returns the entry of every phrase start.
std::vector<double> phraseStartFigures (Collector& out, const juce::String& bus, const juce::AudioBuffer<float>& audio, int latency, const AuditInput& input, bool isPart)
{
    std::vector<double> entries;
    // Starts above any real figure so the first measured phrase replaces it; it is only reported
    // when some phrase was measured.
    auto softest = 100.0;

    for (const auto& n : input.notes)
    {
        // Skips notes that follow too short a rest (under 0.1 s) or are too short (up to 0.41 s)
        // to hold the 0.15–0.35 s steady window.
        if (! n.afterSilence || n.silenceBefore < phraseRestSeconds || n.end - n.start <= onsetSteadyTo + beforeRelease)
            continue;

        const Span steady{ n.start + onsetSteadyFrom, n.start + onsetSteadyTo };
        entries.push_back (entryDelayMs (audio, latency, input.audio, input.sampleRate, n.start, steady));
        softest = std::min (softest, onsetExcessDb (audio, latency, input.audio, input.sampleRate, n.start, steady));
    }

    // With no qualifying phrase no figure is added, and callers pool the empty list without
    // effect.
    if (entries.empty())
        return entries;

    out.add (bus, "phrase entry re voice median", percentile (entries, 0.5), Unit::ms, Sense::higherIsWorse);
    out.add (bus, "phrase entry re voice latest", *std::max_element (entries.begin(), entries.end()), Unit::ms, Sense::higherIsWorse);
    // The softest onset is judged against the negated onset limit, bounding how far a part may
    // swell in quietly.
    out.add (bus, "phrase onset 30 ms, softest", softest, Unit::dB, Sense::lowerIsWorse, isPart ? -limits::onsetDb : noLimit);
    return entries;
}

// A note's onset after silence and every note's release, on a bus at `steady` dB against
// its input. Returns the bus's entry at every phrase start.
std::vector<double> onsetAndReleaseFigures (Collector& out, const juce::String& bus, const juce::AudioBuffer<float>& audio, int latency, const AuditInput& input, bool isPart, double steady)
{
    std::vector<double> entries;

    // A bus far under its input does not carry it: its onsets and releases say nothing.
    if (steady < carriesInputDb)
        return entries;

    const auto& in = input.audio;
    const auto rate = input.sampleRate;

    // A release is measured against the bus's own steady level: a mix of four parts sounds
    // above its input all along, and only how it ends against the voice tells.
    const auto furthest = [] (double a, double b)
    { return std::abs (b) > std::abs (a) ? b : a; };
    // Releases start at 0 dB, so the figure is never nearer zero than the most extreme release
    // measured.
    double loudestOnset = -100.0, release = 0.0, longRelease = 0.0;
    bool anyOnset = false;

    for (const auto& n : input.notes)
    {
        // Unlike phraseStartFigures, any note after silence counts here, however short the rest
        // before it.
        if (n.afterSilence && n.end - n.start > onsetSteadyTo + beforeRelease)
        {
            loudestOnset = std::max (loudestOnset, onsetExcessDb (audio, latency, in, rate, n.start, { n.start + onsetSteadyFrom, n.start + onsetSteadyTo }));
            anyOnset = true;
        }

        // Each release is taken relative to the bus's steady level, then the most extreme over all
        // notes is kept.
        release = furthest (release, releaseLevelDb (audio, latency, in, rate, n.end, shortReleaseSeconds) - steady);
        longRelease = furthest (longRelease, releaseLevelDb (audio, latency, in, rate, n.end, longReleaseSeconds) - steady);
    }

    // The loudest onset shows a burst above the input's and, where even it lies far below,
    // a part that swells in behind the voice at every phrase: either way from the input's is
    // worse.
    if (anyOnset)
        out.add (bus, "onset 30 ms re steady, re input's", loudestOnset, Unit::dB, Sense::furtherFromZeroIsWorse, isPart ? limits::onsetDb : noLimit);

    // Phrase entries need a pitched input; unvoiced inputs give none.
    if (input.voiced)
        entries = phraseStartFigures (out, bus, audio, latency, input, isPart);

    // The release figures need both notes and a voiced input; otherwise both stay at their
    // starting 0 and are not reported.
    if (! input.notes.empty() && input.voiced)
    {
        out.add (bus, "release last 10 ms re input, re steady", release, Unit::dB, Sense::furtherFromZeroIsWorse);
        out.add (bus, "release last 20 ms re input, re steady", longRelease, Unit::dB, Sense::furtherFromZeroIsWorse);
    }

    return entries;
}

// What every bus that carries a voice is measured on: levels, bursts, peaks, clicks, onsets
// and releases against the input. Returns the bus's entry at every phrase start.
std::vector<double> levelFigures (Collector& out, const juce::String& bus, const juce::AudioBuffer<float>& audio, int latency, const AuditInput& input, bool isPart)
{
    const auto& in = input.audio;
    const auto rate = input.sampleRate;
    const auto spans = steadySpans (input);
    const auto sung = isSung (input.kind);

    // This steady level feeds the threshold check and the release figures in
    // onsetAndReleaseFigures.
    const auto steady = levelAgainstInputDb (audio, latency, in, rate, spans);
    out.add (bus, "steady level re input", steady, Unit::dB, Sense::furtherFromZeroIsWorse, isPart && sung ? limits::steadyLevelDb : noLimit);

    if (! input.unvoiced.empty())
    {
        std::vector<Span> breath;
        // The input's unvoiced pairs are copied into Spans so the same level measure applies to
        // them.
        for (const auto& [start, end] : input.unvoiced)
            breath.push_back ({ start, end });

        out.add (bus, "unvoiced level re input", levelAgainstInputDb (audio, latency, in, rate, breath), Unit::dB, Sense::higherIsWorse);
    }

    const auto held = isHeldVowel (input.kind);
    out.add (bus, "50 ms swing re input", swingAgainstInputDb (audio, latency, in, rate, spans), Unit::dB, Sense::higherIsWorse, isPart && held ? limits::wobbleDb : noLimit);

    // A steady whisper's level is the noise's own: a part's swing against it is the part's.
    if (input.kind == InputKind::breathWhisper || input.kind == InputKind::rushingWhisper)
        out.add (bus, "50 ms swing, own", ownSwingDb (audio, latency, in, rate, spans), Unit::dB, Sense::higherIsWorse);

    // Passes the burst limit in as the threshold, the same value that then bounds a part's loudest
    // 20 ms.
    const auto bursts = analysis::burstsIn (audio, latency, in, rate, limits::burstDb);
    out.add (bus, "loudest 20 ms re input", bursts.loudestDb, Unit::dB, Sense::higherIsWorse, isPart ? limits::burstDb : noLimit);
    out.add (bus, "peak re input", bursts.peakDb, Unit::dB, Sense::higherIsWorse, isPart ? limits::burstPeakDb : noLimit);
    out.add (bus, "peak dBFS", peakDbfs (audio), Unit::dB, Sense::higherIsWorse);

    const auto clicks = clicksIn (audio, rate);
    // The click limit applies to every bus, the mix included, not just parts.
    out.add (bus, "click loudest", clicks.loudestDb, Unit::clickDb, Sense::higherIsWorse, limits::clickDb);
    out.add (bus, "click frames", clicks.frames, Unit::count, Sense::higherIsWorse);

    return onsetAndReleaseFigures (out, bus, audio, latency, input, isPart, steady);
}

void pitchFigures (Collector& out, const juce::String& bus, const PitchContour& voice, const std::vector<float>& part, double semitones, const AuditInput& input)
{
    // The part's contour search starts from a floor derived from the voice contour and the
    // interval, so a part shifted down is still tracked.
    const auto contour = pitchContour (part.data(), static_cast<int> (part.size()), input.sampleRate, contourFloorDb, partsLowestHz (voice, semitones));
    const auto error = intervalError (voice, contour, semitones);
    out.add (bus, "pitch error median", error.medianCents, Unit::cents, Sense::higherIsWorse);
    out.add (bus, "pitch error p90", error.p90Cents, Unit::cents, Sense::higherIsWorse);
    // Only parts shifted up are checked for energy left at the voice's own pitch.
    if (semitones > 0.0)
    {
        const auto component = voicePitchComponentDb (part, voice, semitones, input.sampleRate);

        // Each measure may come back non-finite when it cannot be judged; such figures are left
        // out rather than reported.
        if (std::isfinite (component))
            out.add (bus, "component at voice pitch re own", component, Unit::dB, Sense::higherIsWorse);
    }

    const auto lag = contourLagMs (voice, contour, semitones);

    if (std::isfinite (lag))
        out.add (bus, "contour lag", lag, Unit::ms, Sense::furtherFromZeroIsWorse);

    // The 25 ms lag search is only made for spoken inputs; other kinds get NaN, which the check
    // below drops.
    const auto nearLag = isSpoken (input.kind) ? contourLagWithinMs (voice, contour, semitones, speechLagReachMs) : std::numeric_limits<double>::quiet_NaN();

    if (std::isfinite (nearLag))
        out.add (bus, "contour lag within 25 ms", nearLag, Unit::ms, Sense::furtherFromZeroIsWorse);

    const auto lagWithinNotes = pitchLagWithinNotesMs (voice, contour, semitones);

    if (std::isfinite (lagWithinNotes))
        out.add (bus, "pitch lag within notes", lagWithinNotes, Unit::ms, Sense::furtherFromZeroIsWorse);

    // Time to reach the interval is measured only at notes that begin after silence.
    std::vector<double> times;
    for (const auto& n : input.notes)
        if (n.afterSilence)
            times.push_back (timeToIntervalMs (voice, contour, semitones, n.start));

    if (! times.empty())
    {
        out.add (bus, "time to interval median", percentile (times, 0.5), Unit::ms, Sense::higherIsWorse);
        out.add (bus, "time to interval worst", *std::max_element (times.begin(), times.end()), Unit::ms, Sense::higherIsWorse);
    }
}

void harmonyFigures (Collector& out, const AuditCase& c, const AuditInput& input, const Render& render)
{
    const auto length = input.audio.getNumSamples();
    // The voice contour comes from the input's first channel only.
    const auto voice = pitchContour (input.audio.getReadPointer (0), length, input.sampleRate);
    std::vector<const juce::AudioBuffer<float>*> parts;
    std::vector<double> entries;

    for (size_t k = 0; k < c.intervals.size(); ++k)
    {
        // Parts are expected on buses named "Voice 1", "Voice 2" and so on, one per interval; a
        // missing one throws.
        const auto bus = "Voice " + juce::String (static_cast<int> (k) + 1);
        const auto& audio = busNamed (render.buses, bus);
        parts.push_back (&audio);

        // With mixAlone the part buses are still collected for the mix checks, but none of their
        // own figures is added.
        if (c.mixAlone)
            continue;

        const auto partEntries = levelFigures (out, bus, audio, render.latency, input, true);
        // Entries from every part are pooled for the median over all parts below.
        entries.insert (entries.end(), partEntries.begin(), partEntries.end());
        out.add (bus, "in phase with voice", inPhaseShare (input.audio, audio, render.latency), Unit::share, Sense::higherIsWorse);

        if (input.voiced)
            pitchFigures (out, bus, voice, alignedMono (audio, render.latency, length), c.intervals[k], input);
    }

    double pairs = 0.0;
    // Parts share one latency, so each pair is compared with no offset; the worst pair is
    // reported.
    for (size_t a = 0; a < parts.size(); ++a)
        for (size_t b = a + 1; b < parts.size(); ++b)
            pairs = std::max (pairs, inPhaseShare (*parts[a], *parts[b], 0));

    if (parts.size() > 1 && ! c.mixAlone)
        out.add ("parts", "in phase with each other", pairs, Unit::share, Sense::higherIsWorse);

    // How late the parts enter over every phrase start of every part together.
    if (parts.size() > 1 && ! entries.empty())
        out.add ("parts", "phrase entry re voice median, every part", percentile (entries, 0.5), Unit::ms, Sense::higherIsWorse);

    const auto& mix = busNamed (render.buses, mainBus);
    // The mix is measured as a non-part, so no part limits apply and its phrase entries are not
    // pooled.
    levelFigures (out, mainBus, mix, render.latency, input, false);
    out.add (mainBus, "in phase with voice", inPhaseShare (input.audio, mix, render.latency), Unit::share, Sense::higherIsWorse);

    // The parts' buses sound before their level: only at full level do they add up to the mix.
    if (c.wetPercent == 100 && parts.size() > 1 && ! c.mixAlone)
    {
        // Only when every part sounds at full level can the mix be held against the parts as
        // independent sums.
        const auto excess = mixExcessDb (mix, parts);
        out.add (mainBus, "mix over independent parts median", excess.medianDb, Unit::dB, Sense::higherIsWorse);
        out.add (mainBus, "mix over independent parts p90", excess.p90Db, Unit::dB, Sense::higherIsWorse);
    }
}

void playedFigures (Collector& out, const AuditInput& input, const Render& render)
{
    std::vector<const juce::AudioBuffer<float>*> played;
    std::vector<double> starts;
    std::vector<PlayedPeriod> periods;

    for (const auto& n : input.midiNotes)
    {
        starts.push_back (n.start);
        // Sample spans run from the note's start to 0.5 s past its end, both shifted by the render
        // latency.
        const auto from = static_cast<int> (std::lround (n.start * input.sampleRate)) + render.latency;
        const auto to = static_cast<int> (std::lround ((n.end + playedReleaseReach) * input.sampleRate)) + render.latency;
        // The third field is the note's period in samples: at 48 kHz, MIDI 69 (440 Hz) gives about
        // 109.1.
        periods.push_back ({ from, to, input.sampleRate / voicelines::noteToHz (n.note) });
    }

    for (const auto& bus : render.buses)
    {
        if (! bus.name.startsWith (playedPrefix))
            continue;

        // Every MIDI bus joins the entry and level measures, even a silent one.
        played.push_back (&bus.audio);

        // A bus that is entirely silent gets no gap or click figures.
        if (bus.audio.getMagnitude (0, bus.audio.getNumSamples()) <= 0.0f)
            continue;

        const auto gaps = gapsIn (bus.audio, input.sampleRate, periods);
        out.add (bus.name, "gaps", gaps.count, Unit::count, Sense::higherIsWorse, limits::gaps);
        out.add (bus.name, "deepest gap", gaps.deepestDb, Unit::dB, Sense::lowerIsWorse);
        const auto clicks = clicksIn (bus.audio, input.sampleRate);
        out.add (bus.name, "click loudest", clicks.loudestDb, Unit::clickDb, Sense::higherIsWorse, limits::clickDb);
        out.add (bus.name, "click frames", clicks.frames, Unit::count, Sense::higherIsWorse);
    }

    // The first sound over all played buses against each note start plus latency; non-finite means
    // none was found.
    const auto entry = entryDelayMs (played, render.latency, starts, input.sampleRate);

    if (std::isfinite (entry))
        out.add ("played parts", "first sound re note + latency", entry, Unit::ms, Sense::furtherFromZeroIsWorse);

    // The played parts together against the voice over each note's held part.
    double partsPower = 0.0, voicePower = 0.0;
    for (const auto& n : input.midiNotes)
    {
        // A note from 1.0 to 1.5 s at 48 kHz gives start 51840 and length 20160 samples.
        const auto start = static_cast<int> ((n.start + playedSettle) * input.sampleRate);
        const auto length = static_cast<int> ((n.end - n.start - playedSettle) * input.sampleRate);

        if (length <= 0)
            continue;

        for (const auto* p : played)
            partsPower += std::pow (10.0, powerDb (*p, start + render.latency, length) / 10.0) * length;

        // The input is read without latency, as it is the unrendered voice.
        voicePower += std::pow (10.0, powerDb (input.audio, start, length) / 10.0) * length;
    }

    // The played level is limited only for the notes-across-range input; with no measurable power
    // on either side it is not reported.
    if (partsPower > 0.0 && voicePower > 0.0)
        out.add ("played parts", "level re voice", 10.0 * std::log10 (partsPower / voicePower), Unit::dB, Sense::furtherFromZeroIsWorse, input.kind == InputKind::notesAcrossRange ? limits::playedLevelDb : noLimit);

    const auto& mix = busNamed (render.buses, mainBus);
    const auto clicks = clicksIn (mix, input.sampleRate);
    out.add (mainBus, "click loudest", clicks.loudestDb, Unit::clickDb, Sense::higherIsWorse, limits::clickDb);
    out.add (mainBus, "click frames", clicks.frames, Unit::count, Sense::higherIsWorse);
    out.add (mainBus, "peak dBFS", peakDbfs (mix), Unit::dB, Sense::higherIsWorse);
}

void identityFigures (Collector& out, const Render& render, const std::vector<BlockRender>& otherBlocks)
{
    for (const auto& other : otherBlocks)
    {
        // A block render whose events had to move is held against its own reference render;
        // otherwise against the case's main render.
        const auto& against = other.reference.has_value() ? *other.reference : render;
        const auto& buses = other.render.buses;

        // Buses are paired by index, over as many as both renders have.
        for (size_t bus = 0; bus < against.buses.size() && bus < buses.size(); ++bus)
            out.add (against.buses[bus].name, "blocks of " + juce::String (other.blockSize) + " against 512", largestDifferenceDb (against.buses[bus].audio, buses[bus].audio), Unit::identity, Sense::higherIsWorse, limits::identityDb);
    }
}
} // namespace

std::vector<Figure> measureCase (const AuditCase& c, const AuditInput& input, const Render& render, const std::vector<BlockRender>& otherBlocks)
{
    std::vector<Figure> figures;
    Collector out (c.name, figures);

    switch (c.kind)
    {
        case CaseKind::harmony: harmonyFigures (out, c, input, render); break;
        case CaseKind::played: playedFigures (out, input, render); break;
        case CaseKind::preset: levelFigures (out, mainBus, busNamed (render.buses, mainBus), render.latency, input, false); break;
        case CaseKind::cost: out.add ("module", "time per block of 512", render.microsecondsPerBlock, Unit::cost, Sense::higherIsWorse); break;
    }

    // Runs for every case kind, after that kind's own figures.
    identityFigures (out, render, otherBlocks);
    return figures;
}
} // namespace halvyn::audit
