/*
 * Builds a markdown table of low-voice RealTime figures with one column per rate. It reads nothing
 * but figure keys, rebuilding each from fixed pieces. A Row holds Cells, and a Cell's key at a
 * rate is input + parts + rate + suffix + " | " + bus + " | " + measure, mirroring the case names
 * in Cases.cpp, so any change to those names leaves cells showing "-". lowVoiceTableCases yields
 * the case names alone. The two-module table puts base in parentheses and counts RealTime mixes
 * whose peak rose.
 */
#include "LowVoiceTable.h"

#include <optional>

namespace halvyn::audit
{
namespace
{
// Must equal rateName's texts. The header's separator assumes exactly three rate columns.
const char* const rates[] = { "44.1k", "48k", "96k" };
// The spaces and " rt wet100 " fit between input and rate: "baritone-line" + above + "48k" gives
// "baritone-line +3+7+12-5 rt wet100 48k", a RealTime full-wet harmony case.
const juce::String above = " +3+7+12-5 rt wet100 ", below = " -12-7+4+0 rt wet100 ";
// The suffix withPartsAt appends after the rate.
const juce::String quietParts = " parts-6dB";
// A mix that peaks this much higher against its input than the base's counts as lining its
// parts' pulses up.
constexpr double higherPeakDb = 1.5;

// One figure of a row: the case (its rate left out), the bus and the measure.
struct Cell
{
    juce::String input, parts, suffix, bus, measure;

    juce::String keyAt (const juce::String& rate) const
    {
        return input + parts + rate + suffix + " | " + bus + " | " + measure;
    }
};

struct Row
{
    juce::String what;
    std::vector<Cell> cells;
};

Cell part (const juce::String& input, const juce::String& parts, int voice, const juce::String& measure)
{
    // Voices are numbered from 1 in interval order, so Voice 3 of `above` is the +12 part and
    // Voice 3 of `below` the +4 part.
    return { input, parts, {}, "Voice " + juce::String (voice), measure };
}

Cell everyPart (const juce::String& input, const juce::String& parts)
{
    return { input, parts, {}, "parts", "phrase entry re voice median, every part" };
}

Cell quietMix (const juce::String& input, const juce::String& measure)
{
    // Quiet-mix cells always read the parts-above cases, on the mix bus.
    return { input, above, quietParts, "Main Output", measure };
}

// These measure texts must match the figure keys exactly.
const juce::String entry = "phrase entry re voice median", latest = "phrase entry re voice latest", first30 = "phrase onset 30 ms, softest";
const juce::String error = "pitch error median", p90 = "pitch error p90", lag = "contour lag", nearLag = "contour lag within 25 ms", lagInNotes = "pitch lag within notes";

std::vector<Row> rows()
{
    // Rebuilt on each call; row order here is the table's row order.
    return {
        { "low line, +12 part: entry median / latest (ms) / first 30 ms (dB)", { part ("baritone-line", above, 3, entry), part ("baritone-line", above, 3, latest), part ("baritone-line", above, 3, first30) } },
        { "low line, +3 part: entry median / latest (ms) / first 30 ms (dB)", { part ("baritone-line", above, 1, entry), part ("baritone-line", above, 1, latest), part ("baritone-line", above, 1, first30) } },
        { "bass line, +12 part: entry median / latest (ms) / first 30 ms (dB)", { part ("bass-line", above, 3, entry), part ("bass-line", above, 3, latest), part ("bass-line", above, 3, first30) } },
        { "entry median over every part's phrase starts, low line / bass line / deep speech (ms)", { everyPart ("baritone-line", above), everyPart ("bass-line", above), everyPart ("deep-speech", above) } },
        { "bass line, +3 part: pitch error median / p90 (cents)", { part ("bass-line", above, 1, error), part ("bass-line", above, 1, p90) } },
        { "bass line, +3 part: lag within notes / contour lag (ms)", { part ("bass-line", above, 1, lagInNotes), part ("bass-line", above, 1, lag) } },
        { "low male speech, +3 part: error median (cents) / lag within 25 ms (ms)", { part ("male-speech", above, 1, error), part ("male-speech", above, 1, nearLag) } },
        { "deep speech, +3 part: error median (cents) / lag within 25 ms (ms)", { part ("deep-speech", above, 1, error), part ("deep-speech", above, 1, nearLag) } },
        { "low male speech, +4 of -12 -7 +4 0: error median (cents) / lag within 25 ms (ms)", { part ("male-speech", below, 3, error), part ("male-speech", below, 3, nearLag) } },
        { "deep speech, +4 of -12 -7 +4 0: error median (cents) / lag within 25 ms (ms)", { part ("deep-speech", below, 3, error), part ("deep-speech", below, 3, nearLag) } },
        { "low line, -5 part: error median / p90 (cents)", { part ("baritone-line", above, 4, error), part ("baritone-line", above, 4, p90) } },
        { "steady 98 Hz vowel, parts at -6 dB: Main Output peak re input (dB) / dBFS", { quietMix ("vowel-g2", "peak re input"), quietMix ("vowel-g2", "peak dBFS") } },
        { "whisper over breath, +7 part: 50 ms swing re input / own (dB)", { part ("breath-whisper", above, 2, "50 ms swing re input"), part ("breath-whisper", above, 2, "50 ms swing, own") } },
        { "whisper over breath, parts at -6 dB: Main Output peak re input (dB)", { quietMix ("breath-whisper", "peak re input") } },
        { "whisper over a strong rush of breath, +7 part: 50 ms swing re input / own (dB)", { part ("rushing-whisper", above, 2, "50 ms swing re input"), part ("rushing-whisper", above, 2, "50 ms swing, own") } },
        { "whisper over a strong rush of breath, parts at -6 dB: Main Output peak re input (dB)", { quietMix ("rushing-whisper", "peak re input") } },
        { "whisper, +7 part: 50 ms swing re input (dB)", { part ("whisper", above, 2, "50 ms swing re input") } },
        { "whisper, parts at -6 dB: Main Output peak re input (dB)", { quietMix ("whisper", "peak re input") } },
    };
}

std::optional<double> valueOf (const FigureSet& figures, const juce::String& key)
{
    const auto found = figures.find (key);

    if (found == figures.end())
        return std::nullopt;

    return found->second.value;
}

juce::String cellText (const FigureSet& figures, const Row& row, const juce::String& rate)
{
    juce::StringArray values;

    for (const auto& c : row.cells)
    {
        const auto value = valueOf (figures, c.keyAt (rate));
        // A missing figure prints "-" rather than failing, so a row can be partly filled.
        values.add (value.has_value() ? juce::String (*value, 1) : juce::String ("-"));
    }

    // e.g. "12.3 / 40.0 / -2.1": one decimal per cell, in the row's cell order.
    return values.joinIntoString (" / ");
}

juce::String header()
{
    juce::String text = "| what | ";

    for (const auto* rate : rates)
        text << rate << " | ";

    // trimEnd drops the last space after "|", and the separator gives four columns: "what" and
    // three rates.
    return text.trimEnd() + "\n|---|---|---|---|\n";
}

// RealTime cases of four parts whose mix peaks against its input at least higherPeakDb
// higher in test than in base, and how many such cases both modules have.
std::pair<int, int> higherPeaks (const FigureSet& base, const FigureSet& test)
{
    int higher = 0, cases = 0;

    for (const auto& [key, t] : test)
    {
        // Only keys containing " rt " and ending in the mix's peak-re-input measure are counted;
        // nothing else checks the part count.
        if (! key.contains (" rt ") || ! key.endsWith ("| Main Output | peak re input"))
            continue;

        const auto b = base.find (key);

        if (b == base.end())
            continue;

        // Counted only where base also has the key, so `cases` is the number the two modules
        // share.
        ++cases;

        if (t.value - b->second.value >= higherPeakDb)
            ++higher;
    }

    return { higher, cases };
}
} // namespace

juce::StringArray lowVoiceTableCases()
{
    juce::StringArray names;

    for (const auto& row : rows())
        for (const auto& c : row.cells)
            for (const auto* rate : rates)
                names.addIfNotAlreadyThere (c.input + c.parts + rate + c.suffix);

    return names;
}

juce::String lowVoiceTable (const FigureSet& figures, const juce::String& moduleName)
{
    juce::String text;
    text << "RealTime parts on low voices: " << moduleName << "\n\n"
         << header();

    for (const auto& row : rows())
    {
        text << "| " << row.what << " | ";

        for (const auto* rate : rates)
            text << cellText (figures, row, rate) << " | ";

        // Removes the trailing space before ending the row.
        text = text.trimEnd() + "\n";
    }

    return text;
}

juce::String lowVoiceTable (const FigureSet& base, const FigureSet& test, const juce::String& baseName, const juce::String& testName)
{
    juce::String text;
    text << "RealTime parts on low voices, each cell test (base)\ntest: " << testName << "\nbase: " << baseName << "\n\n"
         << header();

    for (const auto& row : rows())
    {
        text << "| " << row.what << " | ";

        for (const auto* rate : rates)
            text << cellText (test, row, rate) << " (" << cellText (base, row, rate) << ") | ";

        text = text.trimEnd() + "\n";
    }

    const auto [higher, cases] = higherPeaks (base, test);
    text << "\nRealTime cases of four parts whose mix peaks " << juce::String (higherPeakDb, 1) << " dB or more higher against its input: "
         << higher << " of " << cases << "\n";
    return text;
}
} // namespace halvyn::audit
