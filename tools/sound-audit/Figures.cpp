/*
 * Decides when a figure counts as worse or beyond its limit, formats it for the reports, and
 * carries it across as one line of text. marginOf gives each unit its margin. isWorse first rules
 * on identity and cost figures by their own rules, then applies the sense with that margin. toLine
 * and fromLine write and read the same six tab-separated fields, the tag first and a missing limit
 * as "-".
 */
#include "Figures.h"

#include "measures/Identity.h"

#include <cmath>

namespace halvyn::audit
{
namespace
{
// A ratio, not a margin to add: isWorse multiplies base by it, so 100 us/block becomes worse only
// above 125.
constexpr double costGrowth = 1.25;
// A difference between block sizes that grows by more than this is worse even where the
// base already differed.
constexpr double identityGrowthDb = 0.5;
} // namespace

double marginOf (Unit unit)
{
    switch (unit)
    {
        case Unit::cents: return 1.0;
        case Unit::ms: return 2.0;
        case Unit::dB: return 0.5;
        case Unit::clickDb: return 3.0;
        case Unit::share: return 0.05;
        case Unit::cost: return costGrowth;
        // Identity and count get no margin, so any increase of a count counts.
        case Unit::identity:
        case Unit::count: break;
    }

    return 0.0;
}

juce::String unitName (Unit unit)
{
    switch (unit)
    {
        case Unit::cents: return "cents";
        case Unit::ms: return "ms";
        case Unit::dB: return "dB";
        case Unit::clickDb: return "dB";
        case Unit::identity: return "dB";
        case Unit::count: return "";
        case Unit::share: return "";
        case Unit::cost: break;
    }

    return "us/block";
}

bool isWorse (const Figure& base, const Figure& test)
{
    // NaN or infinity on either side is never worse.
    if (! std::isfinite (base.value) || ! std::isfinite (test.value))
        return false;

    switch (test.unit)
    {
        case Unit::identity:
            // Worse only when test differs by more than identicalDb and either base did not, or
            // test grew more than 0.5 dB past base. Where both differ, base -80 and test -79.4 is
            // worse, and -79.6 is not.
            return test.value > identicalDb && (base.value <= identicalDb || test.value > base.value + identityGrowthDb);
        case Unit::cost:
            return test.value > base.value * costGrowth;
        case Unit::cents:
        case Unit::ms:
        case Unit::dB:
        case Unit::clickDb:
        case Unit::count:
        case Unit::share: break;
    }

    // The unit and sense are taken from test alone.
    const auto margin = marginOf (test.unit);

    switch (test.sense)
    {
        case Sense::higherIsWorse: return test.value > base.value + margin;
        case Sense::lowerIsWorse: return test.value < base.value - margin;
        case Sense::furtherFromZeroIsWorse: break;
    }

    // The margin is applied to magnitudes: with base -3 and margin 0.5, test 3.4 is not worse and
    // 3.6 is.
    return std::abs (test.value) > std::abs (base.value) + margin;
}

// A value exactly at its limit does not break it, and a NaN limit never breaks.
bool breaksLimit (const Figure& figure)
{
    if (std::isnan (figure.limit))
        return false;

    switch (figure.sense)
    {
        case Sense::higherIsWorse: return figure.value > figure.limit;
        case Sense::lowerIsWorse: return figure.value < figure.limit;
        case Sense::furtherFromZeroIsWorse: break;
    }

    return std::abs (figure.value) > figure.limit;
}

juce::String formatValue (const Figure& figure)
{
    if (figure.unit == Unit::identity && figure.value <= identicalDb)
        return "same";

    if (figure.unit == Unit::count)
        return juce::String (static_cast<int> (std::lround (figure.value)));

    // A share is a fraction shown as a whole percent: 0.42 gives "42%".
    if (figure.unit == Unit::share)
        return juce::String (juce::roundToInt (100.0 * figure.value)) + "%";

    return juce::String (figure.value, figure.unit == Unit::cost ? 0 : 1);
}

juce::String toLine (const Figure& figure)
{
    // Unit and sense travel as enum integers, so writer and reader must agree on the enumerators'
    // order.
    return juce::StringArray{ figureTag,
                              figure.key,
                              juce::String (figure.value, 6),
                              juce::String (static_cast<int> (figure.unit)),
                              juce::String (static_cast<int> (figure.sense)),
                              std::isnan (figure.limit) ? juce::String ("-") : juce::String (figure.limit, 6) }
        .joinIntoString ("\t");
}

bool fromLine (const juce::String& line, Figure& figure)
{
    // A key holding a tab would split into more than six fields, and the line is then refused.
    const auto fields = juce::StringArray::fromTokens (line, "\t", "");
    constexpr int fieldCount = 6;

    // On refusal `figure` is left untouched.
    if (fields.size() != fieldCount || fields[0] != figureTag)
        return false;

    figure.key = fields[1];
    figure.value = fields[2].getDoubleValue();
    figure.unit = static_cast<Unit> (fields[3].getIntValue());
    figure.sense = static_cast<Sense> (fields[4].getIntValue());
    // "-" restores the NaN limit, which toLine cannot write as a number.
    figure.limit = fields[5] == "-" ? noLimit : fields[5].getDoubleValue();
    return true;
}
} // namespace halvyn::audit
