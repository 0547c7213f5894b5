// halvyn-render-compare: compares two renders of the test host bus by bus.
//
//   halvyn-render-compare DIR_A DIR_B [--max-abs X] [--max-rms X]
//
// Every WAV file in DIR_A must have a namesake in DIR_B with the same rate, channel
// count and length. For each bus it prints the largest absolute sample difference and
// the RMS of the difference (over all channels), beside the bus's own RMS level, and
// fails when either difference exceeds its limit.

#include "hosting/RenderSession.h"

#include <cmath>
#include <iostream>

namespace
{
using halvyn::hosting::readWav;

// Limits for two renders of the same engine built for two platforms. Their maths
// libraries round some results a last bit apart; in the pitch-shifted parts of the
// 4-second sung line that came to at most 2.5e-4 (-72 dBFS) at any sample and 5.4e-5
// RMS, bounded over time rather than growing. The limits leave a margin of about 4
// over that and still fail a gain change of 0.01 dB or a shift by one sample.
constexpr double defaultMaxAbs = 1.0e-3;
constexpr double defaultMaxRms = 2.0e-4;

struct Difference
{
    double maxAbs = 0.0;
    double rms = 0.0;
    double level = 0.0;
};

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference result;
    double sumOfSquares = 0.0;
    double levelSquares = 0.0;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = static_cast<double> (a.getSample (channel, i));
            const auto difference = x - static_cast<double> (b.getSample (channel, i));
            result.maxAbs = std::max (result.maxAbs, std::abs (difference));
            sumOfSquares += difference * difference;
            levelSquares += x * x;
        }
    }

    const auto count = static_cast<double> (std::max (1, a.getNumChannels() * a.getNumSamples()));
    result.rms = std::sqrt (sumOfSquares / count);
    result.level = std::sqrt (levelSquares / count);
    return result;
}

double limitArgument (const juce::String& text)
{
    return text.containsOnly ("0123456789.eE+-") && text.isNotEmpty() ? text.getDoubleValue() : -1.0;
}

int fail (const juce::String& message)
{
    std::cerr << "halvyn-render-compare: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() < 2)
        return fail ("usage: halvyn-render-compare DIR_A DIR_B [--max-abs X] [--max-rms X]");

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto dirA = here.getChildFile (args[0]);
    const auto dirB = here.getChildFile (args[1]);
    auto maxAbs = defaultMaxAbs;
    auto maxRms = defaultMaxRms;

    for (int i = 2; i + 1 < args.size(); i += 2)
    {
        const auto limit = limitArgument (args[i + 1]);

        if (limit < 0.0 || (args[i] != "--max-abs" && args[i] != "--max-rms"))
            return fail ("unknown option or bad limit: " + args[i] + " " + args[i + 1]);

        (args[i] == "--max-abs" ? maxAbs : maxRms) = limit;
    }

    auto files = dirA.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.sort();

    if (files.isEmpty())
        return fail ("no WAV files in " + dirA.getFullPathName());

    bool allWithin = true;
    std::cout << juce::String ("bus").paddedRight (' ', 20) << "  max abs diff   RMS diff       bus RMS\n";

    for (const auto& fileA : files)
    {
        juce::AudioBuffer<float> a, b;
        double rateA = 0.0, rateB = 0.0;
        juce::String error;

        if (! readWav (fileA, a, rateA, error) || ! readWav (dirB.getChildFile (fileA.getFileName()), b, rateB, error))
            return fail (error);

        if (rateA != rateB || a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return fail (fileA.getFileName() + ": rate, channel count or length differ");

        const auto difference = compare (a, b);
        const bool within = difference.maxAbs <= maxAbs && difference.rms <= maxRms;
        allWithin = allWithin && within;

        std::cout << fileA.getFileNameWithoutExtension().paddedRight (' ', 20)
                  << "  " << juce::String (difference.maxAbs, 3, true).paddedRight (' ', 13)
                  << "  " << juce::String (difference.rms, 3, true).paddedRight (' ', 13)
                  << "  " << juce::String (difference.level, 3, true)
                  << (within ? "" : "   over the limit") << "\n";
    }

    std::cout << "limits: max abs " << maxAbs << ", RMS " << maxRms << "\n";
    return allWithin ? 0 : fail ("the renders differ beyond the limits");
}
