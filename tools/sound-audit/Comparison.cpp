/*
 * Writes the text reports for one module's figures or for two modules side by side. singleReport
 * lists every figure with its value and unit and then repeats those beyond a limit.
 * comparisonReport walks test's keys in map order and looks each up in base. It marks a row WORSE
 * through isWorse and BEYOND through breaksLimit, files the row into the matching sections and
 * tallies the worse rows per measure. The summary is assembled after the walk but printed first,
 * and keys held by only one side are listed last.
 */
#include "Comparison.h"

#include <cmath>
#include <map>

namespace halvyn::audit
{
namespace
{
// paddedRight and paddedLeft only pad, so a key longer than 96 characters pushes the value columns
// right rather than being cut.
constexpr int keyWidth = 96, valueWidth = 10;

juce::String padded (const juce::String& text, int width)
{
    return text.paddedRight (' ', width);
}

juce::String limitText (const Figure& f)
{
    if (std::isnan (f.limit))
        return {};

    const auto sign = f.sense == Sense::lowerIsWorse ? ">= " : f.sense == Sense::higherIsWorse ? "<= "
                                                                                               : "|x| <= ";
    return "limit " + juce::String (sign) + juce::String (f.limit, 1);
}

// The text after the last "|", trimmed: "bass-line ... 48k | Voice 1 | pitch error median" gives
// "pitch error median".
juce::String measureOf (const juce::String& key)
{
    return key.fromLastOccurrenceOf ("|", false, false).trim();
}

// Per measure: how many figures got worse, and the one that moved furthest.
struct Worsening
{
    int count = 0;
    // Starts below any absolute change, so the first worse figure of a measure always becomes its
    // row.
    double largest = -1.0;
    juce::String row;
};

juce::String line (const juce::String& key, const juce::String& a, const juce::String& b, const juce::String& note)
{
    return padded (key, keyWidth) + " " + a.paddedLeft (' ', valueWidth) + " " + b.paddedLeft (' ', valueWidth) + "  " + note + "\n";
}
} // namespace

juce::String marginsText()
{
    return "margins: 1 cent, 2 ms, 0.5 dB, 3 dB on clicks, 5 points of a share, any more gaps or click frames, "
           "any difference between block sizes, 25 % more time per block\n";
}

juce::String singleReport (const FigureSet& figures)
{
    juce::String text, beyond;

    // FigureSet is a std::map, so rows come out sorted by key.
    for (const auto& [key, f] : figures)
    {
        const auto broken = breaksLimit (f);
        text << line (key, formatValue (f), unitName (f.unit), broken ? "BEYOND " + limitText (f) : juce::String());

        if (broken)
            beyond << line (key, formatValue (f), unitName (f.unit), limitText (f));
    }

    text << "\nBeyond the limits the project's tests hold:\n"
         << (beyond.isEmpty() ? juce::String ("  none\n") : beyond);
    return text;
}

juce::String comparisonReport (const FigureSet& base, const FigureSet& test, const juce::String& baseName, const juce::String& testName)
{
    juce::String table, worse, beyond, missing;
    std::map<juce::String, Worsening> summary;
    int newBreaks = 0, standingBreaks = 0;
    // The header row and margins go in first, so the table section opens with them when appended
    // later.
    table << line ("case | bus | measure", "base", "test", "") << marginsText() << "base: " << baseName << "\ntest: " << testName << "\n\n";

    for (const auto& [key, t] : test)
    {
        const auto found = base.find (key);

        if (found == base.end())
        {
            missing << "  only in test: " << key << "\n";
            continue;
        }

        const auto& b = found->second;
        const auto got = isWorse (b, t);
        const auto broken = breaksLimit (t);
        juce::String note;

        if (got)
            note << "WORSE ";
        if (broken)
            note << "BEYOND " << limitText (t);

        const auto row = line (key, formatValue (b), formatValue (t), unitName (t.unit) + "  " + note);
        table << row;

        if (got)
        {
            worse << row;
            // Keyed by measure alone, so one measure is pooled across every case and bus.
            auto& w = summary[measureOf (key)];
            ++w.count;
            // The furthest move is the plain absolute difference, even for cost figures, which
            // isWorse judges by ratio.
            const auto change = std::abs (t.value - b.value);

            if (change > w.largest)
            {
                w.largest = change;
                w.row = row;
            }
        }

        if (broken)
        {
            beyond << row;
            // A break counts as standing when base's own figure, judged by base's own limit, also
            // breaks; otherwise it is new.
            ++(breaksLimit (b) ? standingBreaks : newBreaks);
        }
    }

    // Second pass for keys in base but not in test; keys in test only were caught in the first
    // loop.
    for (const auto& [key, b] : base)
        if (test.find (key) == test.end())
            missing << "  only in base: " << key << "\n";

    juce::String text;
    text << "Summary: per measure, how many figures got worse and the one that moved furthest\n"
         << line ("case | bus | measure", "base", "test", "");

    for (const auto& [measure, w] : summary)
        text << "  " << measure << ": " << w.count << "\n    " << w.row;

    if (summary.empty())
        text << "  nothing got worse\n";

    text << "Beyond a limit in test: " << newBreaks << " not beyond it in base, " << standingBreaks << " beyond it in both\n\n"
         << table
         << "\nWorse in test than in base, beyond the margins:\n"
         << line ("case | bus | measure", "base", "test", "")
         << (worse.isEmpty() ? juce::String ("  none\n") : worse) << "\nBeyond the limits the project's tests hold, in test:\n"
         << (beyond.isEmpty() ? juce::String ("  none\n") : beyond);

    if (missing.isNotEmpty())
        text << "\nFigures in one module's run only:\n"
             << missing;

    return text;
}
} // namespace halvyn::audit
