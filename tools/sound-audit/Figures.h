#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace halvyn::audit
{
// What a figure counts, which says how much it may move before it is called worse.
enum class Unit
{
    cents,    // 1 cent
    ms,       // 2 ms
    dB,       // 0.5 dB
    clickDb,  // 3 dB
    identity, // any difference between block sizes
    count,    // any more
    share,    // 5 points of a share
    cost      // 25 % more time
};

enum class Sense
{
    higherIsWorse,
    lowerIsWorse,
    furtherFromZeroIsWorse
};

constexpr double noLimit = std::numeric_limits<double>::quiet_NaN();

// One number of the audit: "case | bus | measure", its value, and what makes it worse.
struct Figure
{
    juce::String key;
    double value = 0.0;
    Unit unit = Unit::dB;
    Sense sense = Sense::higherIsWorse;
    double limit = noLimit; // an absolute limit the project's tests hold, if any
};

double marginOf (Unit unit);
juce::String unitName (Unit unit);

// Whether `test` is worse than `base` by more than the figure's margin.
bool isWorse (const Figure& base, const Figure& test);

// Whether the figure breaks its absolute limit.
bool breaksLimit (const Figure& figure);

juce::String formatValue (const Figure& figure);

// One line of text per figure, as a worker hands its figures to the run that started it.
juce::String toLine (const Figure& figure);
bool fromLine (const juce::String& line, Figure& figure);
constexpr const char* figureTag = "FIGURE";
} // namespace halvyn::audit
