/*
 * Turns parameter values in user units into display text and back, and builds parameters from a
 * ParameterSpec. getText picks the first source present: the labels list, then the valueToText
 * function, then the choice list's engine values, then a format chosen by the parameter's kind.
 * positionOfText inverts this by searching getText over the integer range. Every number goes
 * through formatNumberPrecise, which writes fixed-point text with std::to_chars and overrides the
 * decimals for a range inside (-1, 1). Non-finite inputs are replaced by the default through
 * sanitise before they reach rounding, list indexing or text.
 */
#include "core/parameters/Parameter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
constexpr const char* degreeSign = "\xc2\xb0";
constexpr int choiceTextDecimals = 6;
constexpr int shortRangeDecimals = 2;
constexpr double millisecondsPerSecond = 1000.0;
constexpr float frequencyDecimalsLimit = 10.0f;
constexpr int maxFormattedLength = 64;

std::string fixedPoint (double value, int decimals)
{
    char text[maxFormattedLength];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);

    // A text that does not fit maxFormattedLength characters makes to_chars report an error, and
    // the value then falls back to std::to_string, which ignores decimals.
    if (result.ec != std::errc())
        return std::to_string (value);

    return std::string (text, result.ptr);
}

// Counts the decimals a choice needs by printing six and dropping trailing zeros: 0.25 prints
// 0.250000, whose last non-zero digit sits two places after the point, giving 2; 3.0 prints
// 3.000000, whose last non-zero character is the point itself, giving 0.
int decimalsWithoutTrailingZeros (float value)
{
    const auto text = fixedPoint (value, choiceTextDecimals);
    const auto point = text.find ('.');

    if (point == std::string::npos)
        return 0;

    const auto lastDigit = text.find_last_not_of ('0');
    return lastDigit > point ? static_cast<int> (lastDigit - point) : 0;
}

/** Rounds half away from zero into an int, saturating at the int range. */
int roundToInt (float value) noexcept
{
    // Clamping to half the int range first keeps the rounded float inside int before the cast,
    // which would otherwise be undefined for very large or infinite values.
    constexpr auto limit = static_cast<float> (std::numeric_limits<int>::max() / 2);
    return static_cast<int> (std::round (std::clamp (value, -limit, limit)));
}
} // namespace

// Delegates with roundsToInteger true only for the integer kind without a choice list, so an
// integer parameter with choices keeps unrounded targets.
Parameter::Parameter (int parameterIndex, std::string parameterId, const ParameterSpec& spec, float defaultUserValue, int numDisplayValues)
    : Parameter (parameterIndex,
                 std::move (parameterId),
                 spec,
                 defaultUserValue,
                 numDisplayValues,
                 spec.type == ParameterType::integer && spec.choices.empty())
{
}

Parameter::Parameter (int parameterIndex, std::string parameterId, const ParameterSpec& spec, float defaultUserValue, int numDisplayValues, bool roundsToInteger)
    : ParameterBase (parameterIndex, std::move (parameterId), numDisplayValues)
    , minValue (spec.minValue)
    , maxValue (spec.maxValue)
    , defaultValue (defaultUserValue)
    , type (spec.type)
    , flags (spec.flags)
    , scale (spec.scale)
    , choices (spec.choices)
    , labels (spec.labels)
    , destinations (spec.destinations)
    , fromNormalised (spec.fromNormalised)
    , toNormalised (spec.toNormalised)
    , valueToText (spec.valueToText)
    , namedEntries (spec.namedEntries)
    , smoother (std::make_unique<ParameterSmoother> ((spec.flags & immediateFlag) == 0, roundsToInteger))
{
}

Parameter::~Parameter() = default;

bool Parameter::rampsInNotes() const noexcept
{
    return type == ParameterType::frequency && ! hasFlag (linearFrequencyFlag);
}

float Parameter::sanitise (float value) const noexcept
{
    return std::isfinite (value) ? value : defaultValue;
}

// Example with count 4: position 2.5 rounds to 3, 7 clamps to 3 and -1 clamps to 0, while NaN is
// first replaced by the default. Count 0 answers 0 without touching a list, and the min with the
// int maximum keeps a huge count from overflowing the cast.
int Parameter::listIndex (float position, size_t count) const noexcept
{
    if (count == 0)
        return 0;

    const auto lastIndex = static_cast<int> (std::min (count - 1, static_cast<size_t> (std::numeric_limits<int>::max())));
    return std::clamp (roundToInt (sanitise (position)), 0, lastIndex);
}

std::string Parameter::getText (float value) const
{
    value = sanitise (value);

    // Labels win over every other source, so a parameter with both labels and choices shows the
    // label.
    if (! labels.empty())
        return labels[static_cast<size_t> (listIndex (value, labels.size()))];

    if (valueToText != nullptr)
    {
        // Text functions index lists that match the parameter's range.
        const auto lowest = roundToInt (std::min (minValue, maxValue));
        const auto highest = roundToInt (std::max (minValue, maxValue));
        // A value between positions asks for the rounded one: 2.6 on a 0..5 range asks the
        // function for 3. The bounds are ordered by min/max, so a reversed range clamps the same
        // way.
        return valueToText (std::clamp (roundToInt (value), lowest, highest));
    }

    if (! choices.empty())
    {
        const auto choice = choices[static_cast<size_t> (listIndex (value, choices.size()))];
        // Each choice is an engine value printed with as many decimals as it needs, so choice
        // 0.125 gets 3. This holds unless the range lies inside (-1, 1), where formatNumberPrecise
        // forces 2.
        return formatNumber (choice, decimalsWithoutTrailingZeros (choice));
    }

    return getTextOfKind (value);
}

// Tries each integer from minValue truncated toward zero, so a range of -2.5..3 tries -2 up to 3.
// No match also answers 0, the same as a match at position 0.
int Parameter::positionOfText (const std::string& text) const
{
    for (auto position = static_cast<int> (minValue); static_cast<float> (position) <= maxValue; ++position)
        if (getText (static_cast<float> (position)) == text)
            return position;

    return 0;
}

std::string Parameter::getTextOfKind (float value) const
{
    switch (type)
    {
        case ParameterType::integer:
            return formatNumber (value, 0);

        case ParameterType::onOff:
            // onOff reads On only when the value rounds to exactly 1, so both 0.4 and 2 read Off.
            return roundToInt (value) == 1 ? "On" : "Off";

        case ParameterType::percent:
            return formatNumber (value, 0) + "%";

        case ParameterType::seconds:
            return formatNumber (value, 1) + "s";

        case ParameterType::milliseconds:
            // Below one second the value is shown in ms without decimals, and from one second up
            // in seconds with one decimal: 250 reads 250ms and 1500 reads 1.5s.
            if (value < static_cast<float> (millisecondsPerSecond))
                return formatNumber (value, 0) + "ms";

            return formatNumberPrecise (value / static_cast<float> (millisecondsPerSecond), 1) + "s";

        case ParameterType::angle:
            return formatNumber (value, 0) + degreeSign;

        case ParameterType::rate:
        {
            if (hasFlag (showsHertzFlag))
                return formatNumber (value, 2) + "Hz";

            // Without showsHertzFlag a rate is shown as its period. A rate of 4 gives 1000 / 4 =
            // 250, read as 250ms; a rate of 0.5 gives 2000, read as 2.0s.
            const auto period = millisecondsPerSecond / static_cast<double> (value);

            if (period < millisecondsPerSecond)
                return formatNumberPrecise (period, 0) + "ms";

            return formatNumberPrecise (period / millisecondsPerSecond, 1) + "s";
        }

        case ParameterType::frequency:
            // Frequencies of magnitude 10 and above drop their decimal: 440 reads 440Hz and 2.5
            // reads 2.5Hz.
            return formatNumber (value, std::abs (value) >= frequencyDecimalsLimit ? 0 : 1) + "Hz";

        case ParameterType::level:
            return formatNumber (value, 0) + "dB";

        case ParameterType::plain:
        default:
            return formatNumber (value, 1);
    }
}

std::string Parameter::formatNumber (float value, int decimals) const
{
    return formatNumberPrecise (static_cast<double> (value), decimals);
}

std::string Parameter::formatNumberPrecise (double value, int decimals) const
{
    // When both bounds lie strictly inside (-1, 1), the decimals argument is ignored and 2 are
    // used.
    const auto shortRange = std::abs (maxValue) < 1.0f && std::abs (minValue) < 1.0f;

    if (shortRange)
        decimals = shortRangeDecimals;

    auto text = fixedPoint (value, decimals);

    if (shortRange)
    {
        // Drop the zero before the point: 0.5 reads .50 and -0.25 reads -.25.
        const size_t position = value < 0.0 ? 1 : 0;

        if (position < text.size() && (text[position] == '0' || ! std::isdigit (static_cast<unsigned char> (text[position]))))
            text.erase (position, 1);
    }

    return text;
}
